// The guild roster: the page with the grouped member list and the tabard,
// the grouped list (one category per rank, ordered leader, officers,
// members, invited, guests) and the member categories with their titles,
// counts and notes.
#include "vx/ui/game/guild/guild.h"

#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/game/guild/guildtransaction.h"
#include "vx/ui/uictlarranged.h"
#include "vx/ui/uitabard.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_COUNT = 33692, TEXT_COUNTS = 35880;
constexpr uint32_t TEXT_NOTE_INVITED_LOW = 36693, TEXT_NOTE_INVITED = 516;
constexpr uint32_t TEXT_NOTE_GUESTS_LOW = 36694, TEXT_NOTE_GUESTS_NO_HALL = 36695, TEXT_NOTE_GUESTS = 515;
constexpr uint32_t CATEGORY_OTHER_KEY = 5;
constexpr uint32_t MAX_RANK_BIT = 31;
constexpr float    INDENT = 16, LINE = 16;

// Category messages (from the list).
constexpr uint32_t CAT_MSG_CLEAR_SELECTION = 70;
constexpr uint32_t CAT_MSG_IS_EMPTY = 72;      // reply: uint32_t*
constexpr uint32_t CAT_MSG_ADD = 73;           // payload: const GuildMember*
constexpr uint32_t CAT_MSG_ADD_BULK = 74;
constexpr uint32_t CAT_MSG_TITLE = 75;
constexpr uint32_t CAT_MSG_REMOVE = 76;        // payload: id; reply: uint32_t* removed
constexpr uint32_t CAT_MSG_UPDATE = 77;        // payload: const GuildMember*; reply: uint32_t* found
constexpr uint32_t CAT_MSG_GET_SELECTION = 78; // reply: uint32_t*
constexpr uint32_t CAT_MSG_CLOCK = 79;         // payload: the clock value
// Category notifications to the list.
constexpr uint32_t CAT_NOTIFY_ACTIVATE = 8;
constexpr uint32_t CAT_NOTIFY_SELECTED = 9;    // data: the member id
constexpr uint32_t LIST_KEEP_INVITES = 0x1;
constexpr uint32_t NO_INVITE = ~0u;

bool Observing() { return MissionCliIsObserver(); }
uint32_t PlayerRank() { return GuildCliGetPlayerRank(); }
bool     MayInvite() { return !Observing() && PlayerRank() >= GUILD_UI_RANK_OFFICER; }

// A rank from the server is bounded before it becomes a bit.
uint32_t RankBit(uint32_t rank) { return rank <= MAX_RANK_BIT ? 1u << rank : 0; }

uint32_t Ask(FrameId frame, uint32_t msgId, const void* payload = nullptr) {
    uint32_t answer = 0;
    if (frame)
        FrameSendMsg(frame, msgId, payload, &answer);
    return answer;
}

// Rows by the member comparator, read from each row's copy of its member.
int RowAfter(FrameId a, FrameId b) {
    const GuildMemberSortKey *ka = nullptr, *kb = nullptr;
    FrameSendMsg(a, GUILD_MEMBER_MSG_GET_KEY, nullptr, &ka);
    FrameSendMsg(b, GUILD_MEMBER_MSG_GET_KEY, nullptr, &kb);
    if (!ka || !kb)
        return 0;
    return GuildMemberAfter(*ka, *kb, TimeGetMs()) ? 1 : 0;
}

// Categories by their sort key (the user data).
int CategoryAfter(FrameId a, FrameId b) { return FrameGetUserData(a) > FrameGetUserData(b) ? 1 : 0; }

// ---- a member category ----

class Category : public UiCtlArranged {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_rank = create ? (uint32_t)create->createParam : 0;
        const FrameId id = frameId;
        const UiGroupHeaderCreate header = {TextEncode(TEXT_NONE)};
        if (const FrameId h = FrameCreate(id, 0, GUILD_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header, nullptr))
            FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)(Collapsed() ? 0 : 1), nullptr);
        if (const FrameId rows = FrameCreate(id, 0, GUILD_CATEGORY_CHILD_ROWS, CtlFrameListSelectProc, 0, nullptr))
            CtlFrameListSetSortHandler(rows, RowAfter);
        if (Invitable()) {
            UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_GUILD_VALUE_CHANGED>(id);
        }
        Note();
        InviteRow();
        Fold();
        Title();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId rows = Rows();
        switch (msgId) {
        case CAT_MSG_CLEAR_SELECTION:
            m_selected = 0;
            if (rows)
                CtlFrameListClearSelection(rows);
            break;
        case CAT_MSG_IS_EMPTY:
            if (reply)
                *(uint32_t*)reply = m_countTotal == 0;
            break;
        case CAT_MSG_ADD:
        case CAT_MSG_ADD_BULK:
            Add((const GuildMember*)payload);
            if (msgId == CAT_MSG_ADD)
                Title();
            break;
        case CAT_MSG_TITLE: Title(); break;
        case CAT_MSG_REMOVE:
            if (reply)
                *(uint32_t*)reply = Remove((uint32_t)(uintptr_t)payload);
            break;
        case CAT_MSG_UPDATE:
            if (reply)
                *(uint32_t*)reply = Update((const GuildMember*)payload);
            break;
        case CAT_MSG_GET_SELECTION:
            if (reply)
                *(uint32_t*)reply = m_selected;
            break;
        case CAT_MSG_CLOCK:
            for (FrameId row = rows ? CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr) : 0; row;) {
                const int32_t code = FrameGetChildCode(row);
                FrameSendMsg(row, GUILD_MEMBER_MSG_REFRESH, payload, nullptr);
                row = CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_RELATION_NEXT, code, nullptr);
            }
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_GUILD_STATUS_CHANGED || msgId == UI_MSG_GUILD_VALUE_CHANGED) {
            Note();
            InviteRow();
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == GUILD_CATEGORY_CHILD_HEADER && notify->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
            if (GuildUiContext* context = GuildUiContextGet())
                context->collapsedMembers = notify->notifyData ? context->collapsedMembers & ~RankBit(m_rank)
                                                               : context->collapsedMembers | RankBit(m_rank);
            Fold();
        } else if (notify->controlId == GUILD_CATEGORY_CHILD_ROWS) {
            if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                m_selected = (uint32_t)notify->notifyData;
                FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
                FrameNotify(frameId, CAT_NOTIFY_SELECTED, m_selected, 0);
            } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                if (m_selected == (uint32_t)notify->notifyData)
                    m_selected = 0;
            } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify->notifyData &&
                       ((const FrameMsgNotify*)notify->notifyData)->notifyId == CAT_NOTIFY_ACTIVATE) {
                FrameNotify(frameId, CAT_NOTIFY_ACTIVATE, 0, 0);
            }
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId Rows() const { return Child(GUILD_CATEGORY_CHILD_ROWS); }
    bool    Invitable() const { return m_rank == GUILD_UI_RANK_INVITED || m_rank == GUILD_UI_RANK_GUEST; }
    bool    Collapsed() const {
        const GuildUiContext* context = GuildUiContextGet();
        return context && (context->collapsedMembers & RankBit(m_rank));
    }
    void Fold() {
        const bool open = !Collapsed();
        for (int32_t code : {GUILD_CATEGORY_CHILD_INVITE, GUILD_CATEGORY_CHILD_ROWS, GUILD_CATEGORY_CHILD_NOTE})
            if (const FrameId child = Child(code))
                FrameShow(child, open ? 1 : 0);
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    void Title() {
        if (const FrameId header = Child(GUILD_CATEGORY_CHILD_HEADER))
            FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME, GuildCategoryTitle(m_rank, m_countOnline, m_countTotal), nullptr);
    }
    uint32_t NoteText() const {
        if (Observing())
            return 0;
        if (m_rank == GUILD_UI_RANK_INVITED)
            return PlayerRank() < GUILD_UI_RANK_OFFICER ? TEXT_NOTE_INVITED_LOW : TEXT_NOTE_INVITED;
        if (m_rank == GUILD_UI_RANK_GUEST) {
            if (PlayerRank() <= GUILD_UI_RANK_MEMBER)
                return TEXT_NOTE_GUESTS_LOW;
            return GuildCliGetStatus(0) < GUILD_STATUS_HALL ? TEXT_NOTE_GUESTS_NO_HALL : TEXT_NOTE_GUESTS;
        }
        return 0;
    }
    void Note() {
        const uint32_t text = NoteText();
        FrameId        note = Child(GUILD_CATEGORY_CHILD_NOTE);
        if (!text) {
            if (note)
                FrameDestroy(note);
            return;
        }
        if (!note) {
            note = FrameCreate(frameId, 0, GUILD_CATEGORY_CHILD_NOTE, CtlTextMlProc, 0, nullptr);
            if (note && Collapsed())
                FrameShow(note, 0);
        }
        if (note)
            CtlTextMlSetCodedText(note, TextEncode(text));
    }
    // The kind of invite row the category offers, or none.
    uint32_t InviteKind() const {
        if (Observing())
            return NO_INVITE;
        if (m_rank == GUILD_UI_RANK_INVITED && PlayerRank() > GUILD_UI_RANK_MEMBER)
            return GUILD_INVITE_MEMBER;
        if (m_rank == GUILD_UI_RANK_GUEST && PlayerRank() >= GUILD_UI_RANK_OFFICER && GuildCliGetStatus(0) >= GUILD_STATUS_HALL)
            return GUILD_INVITE_GUEST;
        return NO_INVITE;
    }
    void InviteRow() {
        const uint32_t kind = InviteKind();
        const FrameId  row = Child(GUILD_CATEGORY_CHILD_INVITE);
        if (kind == NO_INVITE) {
            if (row)
                FrameDestroy(row);
            return;
        }
        if (row)
            return;
        if (const FrameId made = FrameCreate(frameId, 0, GUILD_CATEGORY_CHILD_INVITE, GuildInviteEditProc, kind, nullptr))
            if (Collapsed())
                FrameShow(made, 0);
    }
    void Add(const GuildMember* member) {
        const FrameId rows = Rows();
        if (!member || !rows || CtlFrameListGetItemFrameId(rows, (int32_t)member->index))
            return;
        if (!CtlFrameListAddItem(rows, 0, (int32_t)member->index, GuildMemberProc, (uintptr_t)member))
            return;
        ++m_countTotal;
        if (member->online)
            ++m_countOnline;
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    bool Remove(uint32_t memberId) {
        const FrameId rows = Rows();
        const FrameId row = rows ? CtlFrameListGetItemFrameId(rows, (int32_t)memberId) : 0;
        if (!row)
            return false;
        const bool online = Ask(row, GUILD_MEMBER_MSG_GET_STATUS) != 0;
        CtlFrameListRemoveItem(rows, (int32_t)memberId);
        if (online && ALWAYS_TEXT(m_countOnline, "m_countOnline"))
            --m_countOnline;
        if (ALWAYS_TEXT(m_countTotal, "m_countTotal"))
            --m_countTotal;
        if (m_selected == memberId)
            m_selected = 0;
        Title();
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
        return true;
    }
    bool Update(const GuildMember* member) {
        const FrameId rows = Rows();
        const FrameId row = member && rows ? CtlFrameListGetItemFrameId(rows, (int32_t)member->index) : 0;
        if (!row)
            return false;
        const bool before = Ask(row, GUILD_MEMBER_MSG_GET_STATUS) != 0;
        FrameSendMsg(row, GUILD_MEMBER_MSG_SET, member, nullptr);
        const bool after = member->online != 0;
        if (before && !after && ALWAYS_TEXT(m_countOnline, "m_countOnline"))
            --m_countOnline;
        else if (!before && after)
            ++m_countOnline;
        ALWAYS_TEXT(m_countOnline <= m_countTotal, "m_countOnline <= m_countTotal");
        CtlFrameListResortItem(rows, (int32_t)member->index);
        Title();
        return true;
    }
    // Header; then, indented, half a line, the note, the invite row and the rows.
    float Arrange(float width, bool place) override {
        float         y = 0;
        const FrameId header = Child(GUILD_CATEGORY_CHILD_HEADER);
        if (header) {
            const float h = FrameMeasure(header, {width, 0}).y;
            if (place)
                FrameSetRect(header, {0, 0}, {width, h});
            y += h;
        }
        const float inner = fmaxf(width - INDENT, 0);
        const auto  shown = [&](int32_t code) {
            const FrameId child = Child(code);
            return child && FrameIsShown(child) ? child : (FrameId)0;
        };
        const FrameId note = shown(GUILD_CATEGORY_CHILD_NOTE), invite = shown(GUILD_CATEGORY_CHILD_INVITE);
        const FrameId rows = shown(GUILD_CATEGORY_CHILD_ROWS);
        const auto    put = [&](FrameId child) {
            const float h = FrameMeasure(child, {inner, 0}).y;
            if (place)
                FrameSetRect(child, {INDENT, y}, {inner, h});
            y += h;
        };
        y += LINE / 2;
        if (note) {
            put(note);
            y += invite ? LINE / 2 : LINE;
        }
        if (invite) {
            put(invite);
            y += LINE;
        }
        if (rows)
            put(rows);
        return y;
    }

    uint32_t m_rank = 0;
    uint32_t m_countTotal = 0;
    uint32_t m_countOnline = 0;
    uint32_t m_selected = 0;
};

// ---- the grouped list ----

class CategoryList : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId list = FrameCreate(frameId, 0, GUILD_LIST_CHILD_LIST, CtlFrameListProc, 0, nullptr))
            CtlFrameListSetSortHandler(list, CategoryAfter);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case GUILD_LIST_MSG_ADD:
        case GUILD_LIST_MSG_ADD_BULK:
            if (const GuildMember* member = (const GuildMember*)payload)
                FrameSendMsg(Category(member->rank, true), msgId == GUILD_LIST_MSG_ADD ? CAT_MSG_ADD : CAT_MSG_ADD_BULK, member,
                             nullptr);
            break;
        case GUILD_LIST_MSG_END_BULK: Each(CAT_MSG_TITLE, nullptr); break;
        case GUILD_LIST_MSG_REMOVE: Remove((uint32_t)(uintptr_t)payload); break;
        case GUILD_LIST_MSG_UPDATE: Update((const GuildMember*)payload); break;
        case GUILD_LIST_MSG_CLEAR_SELECTION:
            m_selected = 0;
            Each(CAT_MSG_CLEAR_SELECTION, nullptr);
            break;
        case GUILD_LIST_MSG_SET_INVITE: SetInvite(payload != nullptr); break;
        case GUILD_LIST_MSG_GET_SELECTION:
            if (reply)
                *(uint32_t*)reply = Selection();
            break;
        case GUILD_LIST_MSG_REFRESH: Each(CAT_MSG_CLOCK, (const void*)(uintptr_t)TimeGetMs()); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify || notify->controlId != GUILD_LIST_CHILD_LIST || notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !notify->notifyData)
            return;
        const FrameMsgNotify* item = (const FrameMsgNotify*)notify->notifyData;
        if (item->notifyId == CAT_NOTIFY_ACTIVATE) {
            FrameNotify(frameId, GUILD_LIST_NOTIFY_ACTIVATE, 0, 0);
        } else if (item->notifyId == CAT_NOTIFY_SELECTED) {
            m_selected = (uint32_t)item->notifyData;
            ForEach([&](FrameId category) {
                if (FrameGetChildCode(category) != item->controlId)
                    FrameSendMsg(category, CAT_MSG_CLEAR_SELECTION, nullptr, nullptr);
                return false;
            });
            FrameNotify(frameId, GUILD_LIST_NOTIFY_SELECTED, m_selected, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId list = List(); list && layout)
            FrameSetRect(list, {0, 0}, {layout->width, layout->height});
    }

private:
    FrameId List() const { return FrameGetChild(frameId, GUILD_LIST_CHILD_LIST); }
    // Calls visit on each category in list order until it answers true.
    template <class Visit> void ForEach(const Visit& visit) {
        const FrameId list = List();
        int32_t       code = 0;
        for (FrameId c = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; c;) {
            if (visit(c) || !FrameIsValid(list))
                return;
            c = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code);
        }
    }
    void Each(uint32_t msgId, const void* payload) {
        ForEach([&](FrameId category) {
            FrameSendMsg(category, msgId, payload, nullptr);
            return false;
        });
    }
    FrameId Category(uint32_t rank, bool create) {
        const FrameId list = List();
        if (!list)
            return 0;
        if (const FrameId found = CtlFrameListGetItemFrameId(list, (int32_t)rank))
            return found;
        if (!create)
            return 0;
        const FrameId category = CtlFrameListAddItem(list, 0, (int32_t)rank, GuildMemberCategoryProc, rank);
        if (category) {
            FrameSetUserData(category, GuildCategorySortKey(rank));
            CtlFrameListResortItem(list, (int32_t)rank);
        }
        return category;
    }
    bool Kept(uint32_t rank) const {
        return (m_flags & LIST_KEEP_INVITES) && (rank == GUILD_UI_RANK_INVITED || rank == GUILD_UI_RANK_GUEST);
    }
    void DropIfEmpty(FrameId category) {
        const uint32_t rank = (uint32_t)FrameGetChildCode(category);
        if (!Kept(rank) && Ask(category, CAT_MSG_IS_EMPTY))
            CtlFrameListRemoveItem(List(), (int32_t)rank);
    }
    void Remove(uint32_t memberId) {
        FrameId holder = 0;
        ForEach([&](FrameId category) {
            if (!Ask(category, CAT_MSG_REMOVE, (const void*)(uintptr_t)memberId))
                return false;
            holder = category;
            return true;
        });
        if (!holder)
            return;
        if (m_selected == memberId) {
            m_selected = 0;
            FrameNotify(frameId, GUILD_LIST_NOTIFY_SELECTED, 0, 0);
        }
        if (FrameIsValid(holder))
            DropIfEmpty(holder);
    }
    void Update(const GuildMember* member) {
        if (!member)
            return;
        if (Ask(Category(member->rank, false), CAT_MSG_UPDATE, member))
            return;
        Remove(member->index);
        FrameSendMsg(Category(member->rank, true), CAT_MSG_ADD, member, nullptr);
    }
    void SetInvite(bool keep) {
        m_flags = keep ? m_flags | LIST_KEEP_INVITES : m_flags & ~LIST_KEEP_INVITES;
        for (uint32_t rank : {GUILD_UI_RANK_INVITED, GUILD_UI_RANK_GUEST}) {
            const FrameId category = Category(rank, keep);
            if (category && !keep)
                DropIfEmpty(category);
        }
    }
    uint32_t Selection() {
        uint32_t selected = 0;
        ForEach([&](FrameId category) {
            selected = Ask(category, CAT_MSG_GET_SELECTION);
            return selected != 0;
        });
        return selected;
    }

    uint32_t m_selected = 0;
    uint32_t m_flags = 0;
};

// ---- the roster page ----

class Roster : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const FrameId list = FrameCreate(id, 0, GUILD_ROSTER_CHILD_MEMBERS, GuildCategoryListProc, 0, L"Members");
        const UiTabardShow none = {0, nullptr};
        FrameCreate(id, 0, GUILD_ROSTER_CHILD_TABARD, UiTabardProc, (uintptr_t)&none, L"Tabard");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GuildRoster");
        if (list) {
            uint32_t cursor = 0;
            while (const GuildMember* member = GuildCliMemberGetNext(&cursor)) {
                FrameSendMsg(list, GUILD_LIST_MSG_ADD_BULK, member, nullptr);
            }
            FrameSendMsg(list, GUILD_LIST_MSG_END_BULK, nullptr, nullptr);
            FrameSendMsg(list, GUILD_LIST_MSG_SET_INVITE, (const void*)(uintptr_t)(MayInvite() ? 1 : 0), nullptr);
        }
        Tabard();
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_ADDED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_STATUS>(id);
        UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RECORD_CHANGED>(id);
        FrameSetTimer(id, GUILD_ROSTER_TIMER_REFRESH, GUILD_ROSTER_REFRESH_SECONDS);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const FrameId list = FrameGetChild(frameId, GUILD_ROSTER_CHILD_MEMBERS);
        if (const GuildMember* added = UiMsgPayload<UI_MSG_GUILD_MEMBER_ADDED>(msgId, payload)) {
            FrameSendMsg(list, GUILD_LIST_MSG_ADD, added, nullptr);
        } else if (const UiMsgIndex* removed = UiMsgPayload<UI_MSG_GUILD_MEMBER_REMOVED>(msgId, payload)) {
            FrameSendMsg(list, GUILD_LIST_MSG_REMOVE, (const void*)(uintptr_t)removed->index, nullptr);
        } else if (const UiMsgGuildMemberStatus* changed = UiMsgPayload<UI_MSG_GUILD_MEMBER_STATUS>(msgId, payload)) {
            if (changed->member)
                FrameSendMsg(list, GUILD_LIST_MSG_UPDATE, changed->member, nullptr);
        } else if (msgId == UI_MSG_GUILD_STATUS_CHANGED) {
            FrameSendMsg(list, GUILD_LIST_MSG_SET_INVITE, (const void*)(uintptr_t)(MayInvite() ? 1 : 0), nullptr);
        } else if (const UiMsgGuildRecord* record = (const UiMsgGuildRecord*)payload;
                   record && (msgId == UI_MSG_GUILD_MEMBER_UPDATED || msgId == UI_MSG_GUILD_RECORD_CHANGED)) {
            if (record->guildId && record->guildId == GuildCliGetPlayerGuildId())
                Tabard();
        }
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != GUILD_ROSTER_TIMER_REFRESH)
            return;
        if (const FrameId list = FrameGetChild(frameId, GUILD_ROSTER_CHILD_MEMBERS))
            FrameSendMsg(list, GUILD_LIST_MSG_REFRESH, nullptr, nullptr);
        if (FrameIsValid(frameId))
            FrameSetTimer(frameId, GUILD_ROSTER_TIMER_REFRESH, GUILD_ROSTER_REFRESH_SECONDS);
    }

private:
    void Tabard() {
        const FrameId tabard = FrameGetChild(frameId, GUILD_ROSTER_CHILD_TABARD);
        if (!tabard)
            return;
        const uint32_t* words = GuildCliGetPlayerGuildId() ? GuildCliGetTabard(0) : nullptr;
        if (words) {
            const UiTabardShow show = {0, words};
            FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
        }
        FrameShow(tabard, words ? 1 : 0);
    }
};

}  // namespace

uint32_t GuildCategorySortKey(uint32_t rank) {
    switch (rank) {
    case GUILD_UI_RANK_LEADER: return 0;
    case GUILD_UI_RANK_OFFICER: return 1;
    case GUILD_UI_RANK_MEMBER: return 2;
    case GUILD_UI_RANK_INVITED: return 3;
    case GUILD_UI_RANK_GUEST: return 4;
    default: return CATEGORY_OTHER_KEY;
    }
}

const wchar_t* GuildCategoryTitle(uint32_t rank, uint32_t online, uint32_t total) {
    static const uint32_t titles[] = {TEXT_NONE, 35881, 36692, 36696, 36699, 36697};
    const uint32_t        title = rank < sizeof(titles) / sizeof(titles[0]) ? titles[rank] : TEXT_NONE;
    if (rank == GUILD_UI_RANK_LEADER || !total)
        return TextEncode(title);
    TArray<wchar_t> coded;
    TextEncodeToBuffer(&coded, title);
    if (rank == GUILD_UI_RANK_INVITED)
        return TextEncodeParams(TEXT_COUNT, TEXT_PARAM_CODED1, coded.Ptr(), TEXT_PARAM_NUM1, total, 0);
    if (rank >= GUILD_UI_RANK_GUEST && rank <= GUILD_UI_RANK_OFFICER)
        return TextEncodeParams(TEXT_COUNTS, TEXT_PARAM_CODED1, coded.Ptr(), TEXT_PARAM_NUM1, online, TEXT_PARAM_NUM1 + 1, total,
                                0);
    return TextEncode(title);
}

int32_t GuildRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Roster>(hdr, payload, reply);
}
int32_t GuildCategoryListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CategoryList>(hdr, payload, reply);
}
int32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Category>(hdr, payload, reply);
}
