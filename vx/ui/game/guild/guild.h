// The guild window: the floating dialog "Guild" (row 14 of the game view's
// floating dialogs).  It holds no guild data: it reads the guild client
// through its getters, follows its UI messages and asks for every change
// through the guild transactions (guildtransaction.h), whose manager it owns.
// A player in a guild sees the navigation (name, hall travel, status line
// and four pages: the roster, the status page, the invitations and the
// alliance); a player without one sees the invitation page alone.
//
// The guild window context keeps the chosen page and the folded categories
// of the roster and the alliance for the game-UI context's life (made, reset
// on a district change and ended with it, gmcontext.h).
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

struct GuildMember;

// Ranks as the guild client reports them.
enum : uint32_t {
    GUILD_UI_RANK_NONE = 0,
    GUILD_UI_RANK_INVITED = 1,
    GUILD_UI_RANK_GUEST = 2,
    GUILD_UI_RANK_MEMBER = 3,
    GUILD_UI_RANK_OFFICER = 4,
    GUILD_UI_RANK_LEADER = 5,
};

// ---- the context ----

struct GuildUiContext {
    uint32_t page;                  // the navigation's page, 0 to 3
    uint32_t collapsedAlliance;     // bit (1 << kind) while that alliance category is folded
    uint32_t collapsedMembers;      // bit (1 << rank) while that member category is folded
};
void            GuildUiContextCreate();   // asserts "!s_context"
void            GuildUiContextDestroy();
void            GuildUiContextReset();    // asserts "s_context"; all zero
GuildUiContext* GuildUiContextGet();      // asserts "s_context"

// ---- the dialog ----

constexpr int32_t  GUILD_CHILD_CONTENT = 0;  // the navigation or the page without a guild
constexpr uint32_t GUILD_CONTENT_STYLE = 128;
int32_t GuildFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The page of a player without a guild (also the navigation's page 2).
enum : int32_t {
    GUILD_INCOMING_CHILD_CREATE_TITLE = 0,
    GUILD_INCOMING_CHILD_CREATE = 1,
    GUILD_INCOMING_CHILD_INVITE_MEMBER = 2,
    GUILD_INCOMING_CHILD_INVITE_GUEST = 3,
};
int32_t GuildIncomingProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The navigation of a player in a guild (form "GuildNav").
enum : int32_t {
    GUILD_NAV_CHILD_NAME = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};
enum : int32_t {
    GUILD_PAGE_ROSTER = 0,
    GUILD_PAGE_STATUS = 1,
    GUILD_PAGE_INVITATIONS = 2,
    GUILD_PAGE_ALLIANCE = 3,
    GUILD_PAGES = 4,
};
int32_t GuildNavProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The hall travel button's label (0 when it is hidden) as the navigation
// computes it from the guild client and the mission client.
uint32_t GuildNavTravelText();
// The world of the map the player stands in (his own map while observing);
// world 1 has no guild halls.
uint32_t GuildCurrentWorld();
constexpr uint32_t GUILD_WORLD_NO_HALL = 1;

// ---- the roster (guildroster.cpp) ----

// The roster page (form "GuildRoster"): the grouped list and the tabard.
constexpr int32_t  GUILD_ROSTER_CHILD_MEMBERS = 0;
constexpr int32_t  GUILD_ROSTER_CHILD_TABARD = 1;
constexpr uint32_t GUILD_ROSTER_TIMER_REFRESH = 0;
constexpr float    GUILD_ROSTER_REFRESH_SECONDS = 60;
int32_t GuildRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The grouped list: child 0 the frame list of categories (item code = the
// category's key, the rank).  Its messages:
constexpr int32_t  GUILD_LIST_CHILD_LIST = 0;
constexpr uint32_t GUILD_LIST_MSG_ADD = 70;            // payload: const GuildMember*
constexpr uint32_t GUILD_LIST_MSG_ADD_BULK = 71;       // the same without the title
constexpr uint32_t GUILD_LIST_MSG_END_BULK = 72;       // every category's title
constexpr uint32_t GUILD_LIST_MSG_REMOVE = 73;         // payload: the member id
constexpr uint32_t GUILD_LIST_MSG_UPDATE = 74;         // payload: const GuildMember*
constexpr uint32_t GUILD_LIST_MSG_CLEAR_SELECTION = 75;
constexpr uint32_t GUILD_LIST_MSG_SET_INVITE = 76;     // payload: non-zero keeps ranks 1 and 2
constexpr uint32_t GUILD_LIST_MSG_GET_SELECTION = 77;  // reply: uint32_t* the member id, 0 none
constexpr uint32_t GUILD_LIST_MSG_REFRESH = 78;        // the rows' elapsed times
constexpr uint32_t GUILD_LIST_NOTIFY_ACTIVATE = 6;
constexpr uint32_t GUILD_LIST_NOTIFY_SELECTED = 7;     // data: the member id, 0 none
int32_t GuildCategoryListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The sort key of a category of rank (leader, officers, members, invited, guests, others).
uint32_t GuildCategorySortKey(uint32_t rank);

// A member category: header, invite row, the rows (item code = member id), the note.
enum : int32_t {
    GUILD_CATEGORY_CHILD_HEADER = 0,
    GUILD_CATEGORY_CHILD_INVITE = 1,
    GUILD_CATEGORY_CHILD_ROWS = 2,
    GUILD_CATEGORY_CHILD_NOTE = 3,
};
int32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The height a category (member or alliance: the same child codes) takes at
// width; with a top (the height its layout gives) its children are placed
// from there down.
float GuildCategoryArrange(FrameId category, float width, float top);
// The category's title (coded, temporary) for a rank and its counts.
const wchar_t* GuildCategoryTitle(uint32_t rank, uint32_t online, uint32_t total);

// ---- the member rows (guildmember.cpp) ----

enum : int32_t {
    GUILD_MEMBER_CHILD_MENU = 0,
    GUILD_MEMBER_CHILD_NAME = 1,
    GUILD_MEMBER_CHILD_STATE = 2,
    GUILD_MEMBER_CHILD_CONFIRM = 3,
};
constexpr uint32_t GUILD_MEMBER_MSG_GET_STATUS = 72;  // reply: uint32_t*
constexpr uint32_t GUILD_MEMBER_MSG_SET = 73;         // payload: const GuildMember*
constexpr uint32_t GUILD_MEMBER_MSG_REFRESH = 74;     // payload: the clock value
constexpr uint32_t GUILD_MEMBER_MSG_GET_KEY = 75;     // reply: const GuildMemberSortKey**
constexpr uint32_t GUILD_MEMBER_COMMAND_WHISPER = 19;
int32_t GuildMemberProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GuildMemberTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t GUILD_MEMBER_TIP_TIMER = 0;
constexpr float    GUILD_MEMBER_TIP_SECONDS = 30;

// A packed date from the server as the short date's coded text, appended to *coded.
void GuildDateAppend(TArray<wchar_t>* coded, uint32_t packed);

// What the rows are ordered by, copied from the member record.
struct GuildMemberSortKey {
    uint32_t status;      // 0 offline
    uint32_t minutes;     // offline at receipt, 0 unknown
    uint32_t receiptMs;   // the clock at receipt
    wchar_t  name[20];    // the display name
};
void GuildMemberSortKeyOf(const GuildMember& member, GuildMemberSortKey* key);
// Whether a comes after b at the clock value now.
bool GuildMemberAfter(const GuildMemberSortKey& a, const GuildMemberSortKey& b, uint32_t now);
// The elapsed time of an offline member: seconds since the clock at receipt
// plus the minutes sent, in 64 bits, split into a unit and a count (unit 1,
// count 0 when no time was sent).
void GuildMemberElapsed(uint32_t minutes, uint32_t receiptMs, uint32_t now, unsigned* unit, uint32_t* count);
// The menu a row offers: the commands in order with their enabled state and
// their separators' groups, for the player's rank and name and the member.
struct GuildMenuEntry {
    uint32_t command;
    uint32_t text;
    uint32_t group;
    bool     enabled;
};
unsigned GuildMemberMenu(const GuildMember& member, uint32_t playerRank, GuildMenuEntry* out, unsigned room);

// ---- invitations (guildinvitation.cpp) ----

// Invitation kinds, as the guild client keeps them.
enum : uint32_t {
    GUILD_INVITE_ALLIANCE = 0,
    GUILD_INVITE_GUEST = 1,
    GUILD_INVITE_MEMBER = 2,
};
// A guest invitation expires this long after it was made.
constexpr uint32_t GUILD_GUEST_INVITE_MINUTES = 480;

// The list of the invitations of one kind (create parameter: the kind).
enum : int32_t {
    GUILD_INVITATIONS_CHILD_TITLE = 0,
    GUILD_INVITATIONS_CHILD_LIST = 1,     // a scrolling view; its page the selecting frame list (item code = the index)
    GUILD_INVITATIONS_CHILD_ACCEPT = 2,
    GUILD_INVITATIONS_CHILD_DECLINE = 3,
};
int32_t GuildInvitationListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// One invitation (create parameter: const GuildInvite*); its user data the
// transaction pending on it, 0 none.
enum : int32_t {
    GUILD_INVITATION_CHILD_GUILD = 0,
    GUILD_INVITATION_CHILD_INVITER = 1,
    GUILD_INVITATION_CHILD_TIME = 2,     // guest invitations only
    GUILD_INVITATION_CHILD_SELECT = 3,
};
constexpr uint32_t GUILD_INVITATION_TIMER = 0;
constexpr float    GUILD_INVITATION_SECONDS = 30;
int32_t GuildInvitationProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// What is left of a guest invitation that had run minutesAtArrival when it
// arrived at the clock value arrivalMs: whole hours rounded up from an hour
// on, else minutes (one of the two is 0).
void GuildGuestInviteRemaining(uint32_t minutesAtArrival, uint32_t arrivalMs, uint32_t now, uint32_t* hours,
                               uint32_t* minutes);

// The invite row: a name field, the "+" button and, for kinds that cost
// gold, the cost (create parameter: the kind).
enum : int32_t {
    GUILD_INVITE_CHILD_BUTTON = 0,
    GUILD_INVITE_CHILD_EDIT = 1,
    GUILD_INVITE_CHILD_GOLD = 2,
    GUILD_INVITE_CHILD_SHORT_BOX = 3,
    GUILD_INVITE_CHILD_CONFIRM = 4,
};
int32_t GuildInviteEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The longest name the row takes, with its terminator.
uint32_t GuildInviteNameRoom(uint32_t kind);

// ---- the status page (guildhistory.cpp) ----

// The message of the day above the history (form "GuildStatus").
enum : int32_t {
    GUILD_STATUS_CHILD_MOTD = 0,
    GUILD_STATUS_CHILD_HISTORY = 1,
};
int32_t GuildStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The message of the day: officers edit it in place; it is editing while
// Cancel is enabled.  The box takes what the request's 256 units carry
// with the terminator.
enum : int32_t {
    GUILD_MOTD_CHILD_TITLE = 0,
    GUILD_MOTD_CHILD_AUTHOR = 1,
    GUILD_MOTD_CHILD_EDIT_BOX = 2,
    GUILD_MOTD_CHILD_EDIT = 3,
    GUILD_MOTD_CHILD_CANCEL = 4,
    GUILD_MOTD_CHILD_SUBMIT = 5,
};
constexpr uint32_t GUILD_MOTD_ROOM = 256;
int32_t GuildMotdProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The history: one row per event of the guild client, in its order (item
// code = the event's number).
enum : int32_t {
    GUILD_HISTORY_CHILD_TITLE = 0,
    GUILD_HISTORY_CHILD_EVENTS = 1,  // a scrolling view; its page the frame list
};
int32_t GuildHistoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the alliance pane (guildalliance.cpp) ----

// Page 3: the alliance's guilds grouped as leading guild, members and
// invited guilds, the alliance's tabard, the incoming alliance invitations
// and the buttons, each acting on the selected guild.
enum : int32_t {
    GUILD_ALLIANCE_CHILD_LIST = 0,
    GUILD_ALLIANCE_CHILD_TABARD = 1,
    GUILD_ALLIANCE_CHILD_INVITES = 2,  // while alliance invitations exist
    GUILD_ALLIANCE_CHILD_KICK = 3,
    GUILD_ALLIANCE_CHILD_LEAVE = 4,
    GUILD_ALLIANCE_CHILD_LEAVE_HALL = 5,  // only in a hall of the own guild
    GUILD_ALLIANCE_CHILD_CANCEL_INVITE = 6,
    GUILD_ALLIANCE_CHILD_TRAVEL = 7,   // only where halls can be reached
    GUILD_ALLIANCE_CHILD_CONFIRM = 8,
};
constexpr float GUILD_ALLIANCE_BUTTON_WIDTH = 150;
int32_t GuildAllianceProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Alliance kinds, as the guild client keeps them.
enum : uint32_t {
    GUILD_ALLIANCE_INVITED = 1,
    GUILD_ALLIANCE_MEMBER = 2,
    GUILD_ALLIANCE_LEADING = 3,
};
// The grouped list of the alliance: child GUILD_LIST_CHILD_LIST the frame
// list of categories (item code = the kind).  Its messages:
constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_ADD = 70;        // payload: const GuildAllianceEntry*
constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_REMOVE = 71;     // payload: the guild id
constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_UPDATE = 72;     // payload: const GuildAllianceEntry*
constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_CLEAR = 73;
constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_KEEP = 74;       // payload: non-zero keeps the invited category
constexpr uint32_t GUILD_ALLIANCE_LIST_MSG_GET_SELECTION = 75;  // reply: uint32_t* the guild id, 0 none
int32_t GuildAllianceListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// A category of one kind: the member categories' child codes (header,
// invite row and note for the invited guilds, rows with item code = the guild id).
int32_t GuildAllianceCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The category's title (coded, temporary).
const wchar_t* GuildAllianceTitle(uint32_t kind, uint32_t count);

// One guild of the alliance (create parameter: const GuildAllianceEntry*).
enum : int32_t {
    GUILD_ALLIANCE_ROW_CHILD_SELECTION = 0,
    GUILD_ALLIANCE_ROW_CHILD_TABARD = 1,
    GUILD_ALLIANCE_ROW_CHILD_FACTION = 2,
    GUILD_ALLIANCE_ROW_CHILD_TITLE = 3,
    GUILD_ALLIANCE_ROW_CHILD_JOINED = 4,
};
int32_t GuildAllianceMemberProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
