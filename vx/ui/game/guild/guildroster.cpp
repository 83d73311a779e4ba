// The guild roster: the page with the grouped member list and the tabard,
// the grouped list (one category per rank, ordered leader, officers,
// members, invited, guests) and the member categories with their titles,
// counts and notes.
#include "vx/ui/game/guild/guild.h"
#include "vx/ui/game/guild/guildgroup.h"

#include "base/rtl/err.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/guild/guildtransaction.h"
#include "vx/ui/uictlarranged.h"
#include "vx/ui/uitabard.h"
#include "vx/uimsg/uimsg.h"

namespace {

constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_COUNT = 33692, TEXT_COUNTS = 35880;
constexpr uint32_t TEXT_NOTE_INVITED_LOW = 36693, TEXT_NOTE_INVITED = 516;
constexpr uint32_t TEXT_NOTE_GUESTS_LOW = 36694, TEXT_NOTE_GUESTS_NO_HALL = 36695, TEXT_NOTE_GUESTS = 515;
constexpr uint32_t CATEGORY_OTHER_KEY = 5;

// Category messages of member categories besides the shared ones.
constexpr uint32_t CAT_MSG_ADD_BULK = 74;
constexpr uint32_t CAT_MSG_TITLE = 75;
constexpr uint32_t CAT_MSG_CLOCK = 79;  // payload: the clock value
// While this bit is set in CategoryList::m_flags, Kept answers true for the invited and guest
// ranks, so these two categories may stand without a member in them.
constexpr uint32_t LIST_KEEP_INVITES = 0x1;

bool Observing() { return MissionCliIsObserver(); }
uint32_t PlayerRank() { return GuildCliGetPlayerRank(); }
// Ranks are compared as numbers, so a rank value at or above officer qualifies. An observer never
// does, whatever rank the guild client reports.
bool     MayInvite() { return !Observing() && PlayerRank() >= GUILD_UI_RANK_OFFICER; }

// Rows by the member comparator, read from each row's copy of its member.
int RowAfter(FrameId a, FrameId b) {
    // The rows hand back pointers to their keys through the reply argument. Both start as null, so
    // a row that gives no answer can be told apart from one that does.
    const GuildMemberSortKey *ka = nullptr, *kb = nullptr;
    FrameSendMsg(a, GUILD_MEMBER_MSG_GET_KEY, nullptr, &ka);
    FrameSendMsg(b, GUILD_MEMBER_MSG_GET_KEY, nullptr, &kb);
    // Without both keys there is nothing to compare, and 0 leaves the pair in the order it has.
    if (!ka || !kb)
        return 0;
    return GuildMemberAfter(*ka, *kb, TimeGetMs()) ? 1 : 0;
}

// ---- a member category ----

class Category : public GuildCategoryBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The rank arrives as the create parameter and has to be stored first, because Invitable,
        // NoteText, InviteKind and Title below read it.
        m_key = create ? (uint32_t)create->createParam : 0;
        const FrameId id = frameId;
        CreateParts(RowAfter);
        // Notes and invite rows exist just for the invited and guest ranks. They depend on the
        // player's rank and the guild status, so these two categories listen for changes and the
        // others have nothing to recompute.
        if (Invitable()) {
            UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_GUILD_VALUE_CHANGED>(id);
        }
        SetNote(NoteText());
        SetInviteRow(InviteKind());
        Fold();
        Title();
    }
    // Selection messages go to AnswerSelection first. A message handled here sets *answered, while
    // an unknown one returns with the flag untouched. Replies are written only when the sender
    // passed a place for them.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId rows = Rows();
        if (AnswerSelection(msgId, reply)) {
            *answered = true;
            return 0;
        }
        switch (msgId) {
        case GUILD_CAT_MSG_IS_EMPTY:
            // Only Add and Remove change the total, so a category that shows just a note or an
            // invite row still answers that it is empty.
            if (reply)
                *(uint32_t*)reply = m_countTotal == 0;
            break;
        case GUILD_CAT_MSG_ADD:
        case CAT_MSG_ADD_BULK:
            Add((const GuildMember*)payload);
            // A bulk add leaves the title stale on purpose: loading 100 members would otherwise
            // encode it 100 times. The list sends CAT_MSG_TITLE once at the end of the load.
            if (msgId == GUILD_CAT_MSG_ADD)
                Title();
            break;
        case CAT_MSG_TITLE: Title(); break;
        case GUILD_CAT_MSG_REMOVE:
            if (reply)
                *(uint32_t*)reply = Remove((uint32_t)(uintptr_t)payload);
            break;
        case GUILD_CAT_MSG_UPDATE:
            if (reply)
                *(uint32_t*)reply = Update((const GuildMember*)payload);
            break;
        case CAT_MSG_CLOCK:
            for (FrameId row = rows ? CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr) : 0; row;) {
                // The child code is read before the message goes out, so the step to the next row
                // needs only the code and not the row's frame after its handler has run.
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
        // The counts do not depend on these two messages, so the title stays as it is. The note
        // and the invite row can change the height, hence the new layout.
        if (msgId == UI_MSG_GUILD_STATUS_CHANGED || msgId == UI_MSG_GUILD_VALUE_CHANGED) {
            SetNote(NoteText());
            SetInviteRow(InviteKind());
            Relayout();
        }
        return 0;
    }

private:
    // The fold bits live in the shared guild UI context and not in this object, so they do not go
    // away with the category's frame. Null means there is no context to keep them in.
    uint32_t* FoldMask() const override {
        GuildUiContext* context = GuildUiContextGet();
        return context ? &context->collapsedMembers : nullptr;
    }
    bool Invitable() const { return m_key == GUILD_UI_RANK_INVITED || m_key == GUILD_UI_RANK_GUEST; }
    void Title() { SetTitle(GuildCategoryTitle(m_key, m_countOnline, m_countTotal)); }
    // Returns 0 for no note, as for observers and for the leader, officer and member ranks. For
    // the invited rank, a plain member sees 36693 and an officer 516. For guests the player's rank
    // is tested first, then the guild status: an officer below hall status gets 36695, from hall
    // status on 515.
    uint32_t NoteText() const {
        if (Observing())
            return 0;
        if (m_key == GUILD_UI_RANK_INVITED)
            return PlayerRank() < GUILD_UI_RANK_OFFICER ? TEXT_NOTE_INVITED_LOW : TEXT_NOTE_INVITED;
        if (m_key == GUILD_UI_RANK_GUEST) {
            if (PlayerRank() <= GUILD_UI_RANK_MEMBER)
                return TEXT_NOTE_GUESTS_LOW;
            return GuildCliGetStatus(0) < GUILD_STATUS_HALL ? TEXT_NOTE_GUESTS_NO_HALL : TEXT_NOTE_GUESTS;
        }
        return 0;
    }
    // The kind of invite row the category offers, or none.
    uint32_t InviteKind() const {
        if (Observing())
            return GUILD_NO_INVITE;
        if (m_key == GUILD_UI_RANK_INVITED && PlayerRank() > GUILD_UI_RANK_MEMBER)
            return GUILD_INVITE_MEMBER;
        // Inviting guests needs the hall status as well as the rank, matching the case in which
        // NoteText gives the ordinary guest note. Inviting members needs the rank alone.
        if (m_key == GUILD_UI_RANK_GUEST && PlayerRank() >= GUILD_UI_RANK_OFFICER && GuildCliGetStatus(0) >= GUILD_STATUS_HALL)
            return GUILD_INVITE_GUEST;
        return GUILD_NO_INVITE;
    }
    void Add(const GuildMember* member) {
        const FrameId rows = Rows();
        // The member's index is the row's child code, so an index can have one row here. A second
        // add of the same member stops at this test and does not count twice.
        if (!member || !rows || CtlFrameListGetItemFrameId(rows, (int32_t)member->index))
            return;
        // The counts follow what the rows show (their member's state as the
        // guild client holds it), so adding, updating and removing agree.
        const FrameId row = CtlFrameListAddItem(rows, 0, (int32_t)member->index, GuildMemberProc, (uintptr_t)member);
        // The counts change only after the row exists, so a failed creation leaves them matching
        // the rows.
        if (!row)
            return;
        ++m_countTotal;
        if (GuildAsk(row, GUILD_MEMBER_MSG_GET_STATUS))
            ++m_countOnline;
        Relayout();
    }
    bool Remove(uint32_t memberId) {
        const FrameId rows = Rows();
        const FrameId row = rows ? CtlFrameListGetItemFrameId(rows, (int32_t)memberId) : 0;
        if (!row)
            return false;
        // The row itself holds the online state, so it must be asked before the row is removed.
        const bool online = GuildAsk(row, GUILD_MEMBER_MSG_GET_STATUS) != 0;
        CtlFrameListRemoveItem(rows, (int32_t)memberId);
        // The check is also the condition: a count already at 0 stays there instead of wrapping
        // round to 4294967295.
        if (online && ALWAYS_TEXT(m_countOnline, "m_countOnline"))
            --m_countOnline;
        if (ALWAYS_TEXT(m_countTotal, "m_countTotal"))
            --m_countTotal;
        // The selection is kept as a member index and would otherwise name a row that is gone.
        if (m_selected == memberId)
            m_selected = 0;
        Title();
        Relayout();
        return true;
    }
    bool Update(const GuildMember* member) {
        const FrameId rows = Rows();
        // A null member, a missing row list and a member without a row here all end as row 0. The
        // false reply then tells CategoryList::Update to look elsewhere.
        const FrameId row = member && rows ? CtlFrameListGetItemFrameId(rows, (int32_t)member->index) : 0;
        if (!row)
            return false;
        const bool before = GuildAsk(row, GUILD_MEMBER_MSG_GET_STATUS) != 0;
        FrameSendMsg(row, GUILD_MEMBER_MSG_SET, member, nullptr);
        // Setting the member runs the row's handler, so the frame is checked again before it is
        // asked. A row that did not survive is treated as offline.
        const bool after = FrameIsValid(row) && GuildAsk(row, GUILD_MEMBER_MSG_GET_STATUS) != 0;
        // Only a change of state moves the online count. With 5 of 12 online, a member going
        // offline gives 4 of 12, and one who stays online leaves it at 5. The total never changes
        // here.
        if (before && !after && ALWAYS_TEXT(m_countOnline, "m_countOnline"))
            --m_countOnline;
        else if (!before && after)
            ++m_countOnline;
        ALWAYS_TEXT(m_countOnline <= m_countTotal, "m_countOnline <= m_countTotal");
        // The new data can change the sort key, so the row is placed again by RowAfter.
        CtlFrameListResortItem(rows, (int32_t)member->index);
        Title();
        return true;
    }

    // Number of member rows. m_countOnline is the part of them whose row answered
    // GUILD_MEMBER_MSG_GET_STATUS with a value other than 0, so it must not exceed this total.
    uint32_t m_countTotal = 0;
    uint32_t m_countOnline = 0;
};

// ---- the grouped list ----

class CategoryList : public GuildGroupedListBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case GUILD_LIST_MSG_ADD:
        case GUILD_LIST_MSG_ADD_BULK:
            if (const GuildMember* member = (const GuildMember*)payload)
                AddTo(member, msgId == GUILD_LIST_MSG_ADD ? GUILD_CAT_MSG_ADD : CAT_MSG_ADD_BULK);
            break;
        // Closes a run of bulk adds, which leave the titles unwritten until now.
        case GUILD_LIST_MSG_END_BULK: Each(CAT_MSG_TITLE, nullptr); break;
        case GUILD_LIST_MSG_REMOVE: Remove((uint32_t)(uintptr_t)payload); break;
        case GUILD_LIST_MSG_UPDATE: Update((const GuildMember*)payload); break;
        case GUILD_LIST_MSG_CLEAR_SELECTION:
            // The list and its categories each hold a selection of their own, so both have to be
            // cleared.
            m_selected = 0;
            Each(GUILD_CAT_MSG_CLEAR_SELECTION, nullptr);
            break;
        // The payload is a flag carried in the pointer: not null means keep the invited and guest
        // categories.
        case GUILD_LIST_MSG_SET_INVITE: SetInvite(payload != nullptr); break;
        case GUILD_LIST_MSG_GET_SELECTION:
            if (reply)
                *(uint32_t*)reply = Selection();
            break;
        // The clock is read once and travels in the pointer itself, so the rows of all categories
        // are refreshed against the same time.
        case GUILD_LIST_MSG_REFRESH: Each(CAT_MSG_CLOCK, (const void*)(uintptr_t)TimeGetMs()); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

private:
    FrameProc CategoryProc() const override { return GuildMemberCategoryProc; }
    uint32_t  SortKey(uint32_t rank) const override { return GuildCategorySortKey(rank); }
    bool      Kept(uint32_t rank) const override {
        return (m_flags & LIST_KEEP_INVITES) && (rank == GUILD_UI_RANK_INVITED || rank == GUILD_UI_RANK_GUEST);
    }
    // The category of the member's present rank is asked first, and is not created for the
    // question. If it has the row, the update happens in place. Otherwise the member is new or has
    // changed rank: after a promotion the officer category has no such row, so the old row is
    // removed by index and a new one is added under officers.
    void Update(const GuildMember* member) {
        if (!member)
            return;
        if (GuildAsk(Category(member->rank, false), GUILD_CAT_MSG_UPDATE, member))
            return;
        Remove(member->index);
        AddTo(member, GUILD_CAT_MSG_ADD);
    }
    // The category is made on demand; a list going away under it makes none.
    void AddTo(const GuildMember* member, uint32_t msgId) {
        if (const FrameId category = Category(member->rank, true))
            FrameSendMsg(category, msgId, member, nullptr);
    }
    void SetInvite(bool keep) {
        // The flag changes before the loop, so Kept already answers for the new setting while
        // categories are made or dropped.
        m_flags = keep ? m_flags | LIST_KEEP_INVITES : m_flags & ~LIST_KEEP_INVITES;
        for (uint32_t rank : {GUILD_UI_RANK_INVITED, GUILD_UI_RANK_GUEST}) {
            // With keep on, this call creates the category even if it has no members. With keep
            // off it only looks for one, and a category that still has members stays.
            const FrameId category = Category(rank, keep);
            if (category && !keep)
                DropIfEmpty(category);
        }
    }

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
        // If the page is gone after its children were created, nothing more may be set up on it.
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GuildRoster");
        if (list) {
            // The cursor starts at 0 and is moved on by the guild client. A null member ends the
            // walk.
            uint32_t cursor = 0;
            while (const GuildMember* member = GuildCliMemberGetNext(&cursor)) {
                FrameSendMsg(list, GUILD_LIST_MSG_ADD_BULK, member, nullptr);
            }
            FrameSendMsg(list, GUILD_LIST_MSG_END_BULK, nullptr, nullptr);
            // Sent after the load, so that with invites off the test for emptiness sees the
            // members already added.
            FrameSendMsg(list, GUILD_LIST_MSG_SET_INVITE, (const void*)(uintptr_t)(MayInvite() ? 1 : 0), nullptr);
        }
        Tabard();
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_ADDED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_STATUS>(id);
        UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RECORD_CHANGED>(id);
        // OnTimer arms this timer again after each refresh, which keeps the page ticking.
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
            // Id 0 stands for no guild. Without the first test, a record with id 0 would match a
            // player who has no guild.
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
        // The refresh ran code in the rows, so the page must still be valid before the timer is
        // armed again.
        if (FrameIsValid(frameId))
            FrameSetTimer(frameId, GUILD_ROSTER_TIMER_REFRESH, GUILD_ROSTER_REFRESH_SECONDS);
    }

private:
    void Tabard() {
        const FrameId tabard = FrameGetChild(frameId, GUILD_ROSTER_CHILD_TABARD);
        if (!tabard)
            return;
        // No guild or no tabard data both give null. The show message is then skipped and the
        // tabard hidden, so an old design does not stay on screen.
        const uint32_t* words = GuildCliGetPlayerGuildId() ? GuildCliGetTabard(0) : nullptr;
        if (words) {
            const UiTabardShow show = {0, words};
            FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
        }
        FrameShow(tabard, words ? 1 : 0);
    }
};

}  // namespace

// Display order is kept apart from the rank values, since guest is numerically below officer but
// is listed last. An unknown rank sorts after all five.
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

// The leader's title and that of an empty category carry no numbers. Invited shows the total
// alone, because being online says nothing there. Guests, members and officers show both: officers
// with 2 of 5 online give text 35880 with the encoded title, 2 and 5.
const wchar_t* GuildCategoryTitle(uint32_t rank, uint32_t online, uint32_t total) {
    static const uint32_t titles[] = {TEXT_NONE, 35881, 36692, 36696, 36699, 36697};
    // The table is indexed by rank, so its order must follow the rank values. A rank of 6 or more
    // falls back to TEXT_NONE.
    const uint32_t        title = rank < sizeof(titles) / sizeof(titles[0]) ? titles[rank] : TEXT_NONE;
    if (rank == GUILD_UI_RANK_LEADER || !total)
        return TextEncode(title);
    // The encoded title becomes a parameter of the second text, so it is held in a buffer that
    // lives until that text is built.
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
// Roster::OnCreate gives this proc to its Members child, and CategoryList::CategoryProc in turn
// names GuildMemberCategoryProc for the categories.
int32_t GuildCategoryListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CategoryList>(hdr, payload, reply);
}
int32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Category>(hdr, payload, reply);
}
