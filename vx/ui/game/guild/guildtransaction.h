// The guild windows' requests as numbered transactions: each request goes
// to the guild client with its transaction id as the tag and stays pending
// until UI_MSG_GUILD_NOTICE {id, result} answers it.  Success prints a line
// on the guild's chat channel, failure opens a message box; either way the
// transaction ends.  One manager at a time, owned by the guild dialog.
#pragma once

#include <stdint.h>

struct UiMsgGuildNotice;

enum : uint32_t {
    GUILD_TRANSACTION_NONE = 0,
    GUILD_TRANSACTION_DEMOTE_OFFICER = 1,         // operand: the member's key name
    GUILD_TRANSACTION_MAKE_LEADER = 2,            // the member's key name
    GUILD_TRANSACTION_LEADER_LEAVE = 3,           // none
    GUILD_TRANSACTION_ACCEPT_INVITE = 4,          // the invitation index
    GUILD_TRANSACTION_ACCEPT_MEMBER_INVITE = 5,   // the invitation index
    GUILD_TRANSACTION_INVITE_ALLIANCE = 6,        // the guild name
    GUILD_TRANSACTION_DECLINE_INVITE = 7,         // the invitation index
    GUILD_TRANSACTION_DECLINE_MEMBER_INVITE = 8,  // the invitation index
    GUILD_TRANSACTION_INVITE_GUEST = 9,           // the character name
    GUILD_TRANSACTION_INVITE_MEMBER = 10,         // the character name
    GUILD_TRANSACTION_KICK_GUEST = 11,            // the member's key name
    GUILD_TRANSACTION_KICK_ALLIANCE_GUILD = 12,   // the guild's index in the alliance
    GUILD_TRANSACTION_KICK_MEMBER = 13,           // the member's key name
    GUILD_TRANSACTION_LEAVE_ALLIANCE = 14,        // none
    GUILD_TRANSACTION_LEAVE_GUILD = 15,           // none
    GUILD_TRANSACTION_PROMOTE_OFFICER = 16,       // the member's key name
    GUILD_TRANSACTION_CANCEL_ALLIANCE_INVITE = 17,  // the guild name
    GUILD_TRANSACTION_CANCEL_MEMBER_INVITE = 18,  // the member's key name
    GUILD_TRANSACTION_SET_MOTD = 19,              // the text; the guild's announcement tells the outcome
    GUILD_TRANSACTIONS = 20,
};

constexpr unsigned GUILD_TRANSACTION_NAME_CHARS = 32;  // with the terminator
// The chat channel of the outcomes and the root child code of the failure box.
constexpr uint32_t GUILD_TRANSACTION_COMM_TYPE = 10;
constexpr int32_t  GUILD_TRANSACTION_BOX_CODE = 0x47555458;

// Asserts "!s_transactionMgr"; ids start at 1.
void GuildTransactionMgrCreate();
// Pending transactions end without a word.
void GuildTransactionMgrDestroy();
// Hands the request to the guild client.  The id while it is pending, or 0
// when it has ended already: refused at once by the guild client (its
// notice has shown the failure), or not sent at all (a leave-alliance by the
// alliance's leading guild, a type outside the table), which ends it
// silently.  name (may be null) is shown in the outcome's text, cut to 31
// units; operands that are names are taken as const wchar_t*.
uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const wchar_t* name);
// An answer: ignored unless its id is pending.
void GuildTransactionComplete(const UiMsgGuildNotice& notice);

// For the windows' buttons and the tests: whether an id is pending, and how many are.
bool     GuildTransactionIsPending(uint32_t id);
unsigned GuildTransactionPendingCount();
// The outcome texts: success by type, failure by type and result (0 when the
// table lists none: the caller then shows 71292 for result 11 or 617), the
// transaction's own name text by type (100298 for none).
uint32_t GuildTransactionSuccessText(uint32_t type);
uint32_t GuildTransactionFailureText(uint32_t type, uint32_t result);
uint32_t GuildTransactionNameText(uint32_t type);
// The failure box's coded text (temporary): the listed text with the name,
// 71292 for result 11 where nothing is listed, else 617 with the type's
// name text, the name and the result.
const wchar_t* GuildTransactionFailureMessage(uint32_t type, uint32_t result, const wchar_t* name);
