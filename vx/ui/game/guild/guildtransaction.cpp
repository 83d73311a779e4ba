/*
 * Tags outgoing guild requests with an id, remembers them while they wait, and turns the answer
 * into a chat line or a message box. GuildTransactionStart stores the record before it calls
 * Request, because GuildTransactionComplete may already run inside that call. Both work on the one
 * Manager behind s_transactionMgr, which must be created before a start; without it, lookups find
 * nothing and answers are dropped. The texts come from tables indexed by transaction type, so
 * their order has to follow the enum in the header.
 */
#include "vx/ui/game/guild/guildtransaction.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

namespace {

constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_RESULT_11 = 71292, TEXT_UNLISTED = 617;
constexpr uint32_t RESULT_SUCCESS = 0, RESULT_11 = 11;
// Accepting a member invitation plays this interface sound (an archive file id in path form).
const wchar_t SOUND_JOINED[] = {0x11EB, 0x0102, 0};

// What is needed to word the outcome later. The name is a copy, cut to fit, so the caller's string
// need not outlive the start; the operand is not kept.
struct Transaction {
    uint32_t type;
    uint32_t id;
    wchar_t  name[GUILD_TRANSACTION_NAME_CHARS];
};

struct Manager {
    // Starts at 1 because GuildTransactionStart returns 0 for a transaction that is no longer
    // pending.
    uint32_t              nextId = 1;
    TArray<Transaction>   pending{3};
};

Manager* s_transactionMgr;

// Indexed by type: type 5 gives 1845. TEXT_NONE in the last place, for the message of the day,
// makes GuildTransactionComplete stay silent on success.
constexpr uint32_t SUCCESS_TEXTS[GUILD_TRANSACTIONS] = {TEXT_NONE, 1836, 1837, 27934, 1846, 1845, 27935, 27932, 27933, 1840,
                                                        1841, 1847, 1848, 1849, 27936, 27937, 1851, 27938, 27939, TEXT_NONE};
constexpr uint32_t NAME_TEXTS[GUILD_TRANSACTIONS] = {TEXT_NONE, 595, 596, 605, 593, 592, 599, 594, 607, 598,
                                                     600, 602, 603, 604, 610, 624, 606, 27532, 27533, TEXT_NONE};

// Failure texts by type: pairs of result and text, ended by {0, 0}; a
// result of ANY_OTHER matches every result not listed before it.
struct Failure {
    uint32_t result;
    uint32_t text;
};
constexpr uint32_t ANY_OTHER = ~0u;
constexpr Failure F_DEMOTE[] = {{25, 619}, {26, 620}, {29, 621}, {0, 0}};
constexpr Failure F_LEADER[] = {{25, 622}, {26, 623}, {0, 0}};
// The first match wins, so the catch-all has to come after the listed results. Result 19 gives 643
// and an unlisted 12 gives 641. Result 11 also gives 641 here and does not reach the general text
// for it.
constexpr Failure F_LEADER_LEAVE[] = {{10, 1852}, {19, 643}, {ANY_OTHER, 641}, {0, 0}};
constexpr Failure F_ACCEPT[] = {{3, 34372}, {17, 642}, {0, 0}};
constexpr Failure F_ACCEPT_MEMBER[] = {{17, 1835}, {0, 0}};
constexpr Failure F_ALLIANCE[] = {{3, 1842},   {4, 32230},  {5, 1843},  {6, 32926}, {7, 28236}, {13, 28234},
                                  {15, 28235}, {22, 31698}, {23, 28237}, {25, 632}, {0, 0}};
constexpr Failure F_INVITE[] = {{12, 629}, {14, 625}, {15, 626}, {16, 628}, {18, 627},
                                {21, 630}, {23, 631}, {25, 632}, {26, 633}, {0, 0}};
constexpr Failure F_KICK[] = {{19, 643}, {25, 634}, {26, 635}, {0, 0}};
constexpr Failure F_KICK_ALLIANCE[] = {{13, 28239}, {25, 28238}, {0, 0}};
constexpr Failure F_LEAVE_ALLIANCE[] = {{20, 28240}, {0, 0}};
constexpr Failure F_LEAVE[] = {{19, 643}, {20, 28241}, {0, 0}};
constexpr Failure F_PROMOTE[] = {{25, 637}, {26, 638}, {29, 639}, {0, 0}};
constexpr Failure F_CANCEL_ALLIANCE[] = {{17, 1838}, {25, 1839}, {0, 0}};
constexpr Failure F_CANCEL_MEMBER[] = {{17, 27928}, {25, 27929}, {0, 0}};
// One entry per type, in enum order. Accepting and declining share a table, as do the two invites
// at 9 and 10 and the two kicks at 11 and 13. Null means no failure text is listed for the type.
constexpr const Failure* FAILURES[GUILD_TRANSACTIONS] = {
    nullptr,          F_DEMOTE,         F_LEADER,        F_LEADER_LEAVE, F_ACCEPT,   F_ACCEPT_MEMBER, F_ALLIANCE,
    F_ACCEPT,         F_ACCEPT_MEMBER,  F_INVITE,        F_INVITE,       F_KICK,     F_KICK_ALLIANCE, F_KICK,
    F_LEAVE_ALLIANCE, F_LEAVE,          F_PROMOTE,       F_CANCEL_ALLIANCE, F_CANCEL_MEMBER, nullptr};

// Gives -1 both for an unknown id and when there is no manager. The index holds only until the
// pending array changes.
int Find(uint32_t id) {
    if (!s_transactionMgr)
        return -1;
    const TArray<Transaction>& pending = s_transactionMgr->pending;
    for (unsigned i = 0; i < pending.Count(); ++i)
        if (pending[i].id == id)
            return (int)i;
    return -1;
}

const wchar_t* Name(uintptr_t operand) { return (const wchar_t*)operand; }

// The guild client's request of the type; false when it sent nothing.
bool Request(uint32_t type, uintptr_t operand, uint32_t id) {
    switch (type) {
    case GUILD_TRANSACTION_DEMOTE_OFFICER: return GuildCliRequest177(Name(operand), id);
    case GUILD_TRANSACTION_MAKE_LEADER: return GuildCliRequest178(Name(operand), id);
    // Both ways of leaving send the same request. They are separate types because their success
    // and failure texts differ.
    case GUILD_TRANSACTION_LEADER_LEAVE:
    case GUILD_TRANSACTION_LEAVE_GUILD:
        ASSERT_TEXT(!operand, "!operand");
        return GuildCliRequest185(id);
    case GUILD_TRANSACTION_ACCEPT_INVITE:
    case GUILD_TRANSACTION_ACCEPT_MEMBER_INVITE: return GuildCliInviteAnswer1((uint32_t)operand, id);
    case GUILD_TRANSACTION_INVITE_ALLIANCE: return GuildCliSendText0(Name(operand), id);
    case GUILD_TRANSACTION_DECLINE_INVITE:
    case GUILD_TRANSACTION_DECLINE_MEMBER_INVITE: return GuildCliInviteAnswer2((uint32_t)operand, id);
    case GUILD_TRANSACTION_INVITE_GUEST: return GuildCliSendText1(Name(operand), id);
    case GUILD_TRANSACTION_INVITE_MEMBER: return GuildCliSendText2(Name(operand), id);
    case GUILD_TRANSACTION_KICK_GUEST: return GuildCliRequest182(Name(operand), id);
    case GUILD_TRANSACTION_KICK_ALLIANCE_GUILD: return GuildCliRequest183((uint32_t)operand, id);
    case GUILD_TRANSACTION_KICK_MEMBER: return GuildCliRequest184(Name(operand), id);
    case GUILD_TRANSACTION_LEAVE_ALLIANCE:
        ASSERT_TEXT(!operand, "!operand");
        return GuildCliRequest186(id);
    case GUILD_TRANSACTION_PROMOTE_OFFICER: return GuildCliRequest187(Name(operand), id);
    case GUILD_TRANSACTION_CANCEL_ALLIANCE_INVITE: return GuildCliSendKindText0(Name(operand), id);
    case GUILD_TRANSACTION_CANCEL_MEMBER_INVITE: return GuildCliSendKindText2(Name(operand), id);
    case GUILD_TRANSACTION_SET_MOTD: return GuildCliSetAnnouncement(Name(operand), id);
    default: ALWAYS_TEXT(false, "No valid case for switch variable 'type'"); return false;
    }
}

}  // namespace

void GuildTransactionMgrCreate() {
    // A second create leaves the existing manager and its pending transactions in place.
    if (!ALWAYS_TEXT(!s_transactionMgr, "!s_transactionMgr"))
        return;
    s_transactionMgr = new Manager();
}

void GuildTransactionMgrDestroy() {
    delete s_transactionMgr;
    // With the pointer null, Find returns -1, so an answer that arrives later is ignored.
    s_transactionMgr = nullptr;
}

uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const wchar_t* name) {
    if (!ALWAYS_TEXT(type > GUILD_TRANSACTION_NONE && type < GUILD_TRANSACTIONS,
                     "type > TRANSACTION_NONE && type < TRANSACTIONS") ||
        !ALWAYS_TEXT(s_transactionMgr, "s_transactionMgr"))
        return 0;
    Transaction record = {type, s_transactionMgr->nextId++, {}};
    StrCopy(record.name, name ? name : L"", GUILD_TRANSACTION_NAME_CHARS);
    // Must come before Request: an answer given inside that call finds its transaction by this id.
    s_transactionMgr->pending.Add(record);
    const uint32_t id = record.id;
    // A refusal completes (and removes) the transaction inside the request.
    const bool sent = Request(type, operand, id);
    // The position is looked up afresh, since the pending array may have changed during the
    // request. Not found means the transaction has already ended, and the caller gets 0.
    const int  at = Find(id);
    if (at < 0)
        return 0;
    // Nothing was sent, so no answer will come to end the record. It is taken out here without a
    // message.
    if (!sent) {
        s_transactionMgr->pending.RemoveAt((unsigned)at);
        return 0;
    }
    return id;
}

void GuildTransactionComplete(const UiMsgGuildNotice& notice) {
    const int at = Find(notice.tag);
    if (at < 0)
        return;
    // Copied and removed before any output, so the text code works on its own record and the id no
    // longer counts as pending.
    const Transaction record = s_transactionMgr->pending[(unsigned)at];
    s_transactionMgr->pending.RemoveAt((unsigned)at);
    if (notice.result == RESULT_SUCCESS) {
        // The message of the day says its success itself, as the guild's announcement.
        if (GuildTransactionSuccessText(record.type) == TEXT_NONE)
            return;
        // An empty name selects the plain form of the text, with no string parameter.
        const wchar_t* text = record.name[0]
                                  ? TextEncodeParams(GuildTransactionSuccessText(record.type), TEXT_PARAM_STR1, record.name, 0)
                                  : TextEncode(GuildTransactionSuccessText(record.type));
        LinksGet<UiLinks>().commPrintCoded(GUILD_TRANSACTION_COMM_TYPE, text);
        if (record.type == GUILD_TRANSACTION_ACCEPT_MEMBER_INVITE)
            UiPlaySound(SOUND_JOINED, 0);
        return;
    }
    UiMessageBoxCreate(0, GUILD_TRANSACTION_BOX_CODE, GuildTransactionFailureMessage(record.type, notice.result, record.name),
                       false, false);
}

bool GuildTransactionIsPending(uint32_t id) { return id && Find(id) >= 0; }

unsigned GuildTransactionPendingCount() { return s_transactionMgr ? s_transactionMgr->pending.Count() : 0; }

uint32_t GuildTransactionSuccessText(uint32_t type) { return type < GUILD_TRANSACTIONS ? SUCCESS_TEXTS[type] : TEXT_NONE; }

uint32_t GuildTransactionNameText(uint32_t type) { return type < GUILD_TRANSACTIONS ? NAME_TEXTS[type] : TEXT_NONE; }

uint32_t GuildTransactionFailureText(uint32_t type, uint32_t result) {
    // Types outside the table and those with a null entry have no listed text.
    if (type >= GUILD_TRANSACTIONS || !FAILURES[type])
        return 0;
    // The walk ends at the entry whose text is 0, so a real entry must never have text 0.
    for (const Failure* f = FAILURES[type]; f->text; ++f)
        if (f->result == result || f->result == ANY_OTHER)
            return f->text;
    return 0;
}

const wchar_t* GuildTransactionFailureMessage(uint32_t type, uint32_t result, const wchar_t* name) {
    if (!name)
        name = L"";
    // The listed text comes first, then the one for result 11, then the general one. For type 11,
    // result 25 gives 634, result 11 gives 71292, and an unlisted result 40 gives 617 with name
    // text 602 and the number 40.
    if (const uint32_t listed = GuildTransactionFailureText(type, result))
        return TextEncodeParams(listed, TEXT_PARAM_STR1, name, 0);
    if (result == RESULT_11)
        return TextEncodeParams(TEXT_RESULT_11, TEXT_PARAM_STR1, name, 0);
    ASSERT_TEXT(type < GUILD_TRANSACTIONS, "type < TRANSACTIONS");
    // The transaction's own name is the coded parameter here, and the player or guild name goes in
    // the slot after TEXT_PARAM_STR1, unlike in the two texts above.
    return TextEncodeParams(TEXT_UNLISTED, TEXT_PARAM_CODED1, TextEncode(GuildTransactionNameText(type)), TEXT_PARAM_STR1 + 1,
                            name, TEXT_PARAM_NUM1, result, 0);
}
