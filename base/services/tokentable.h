// Hashed token tables that turn keywords into ids, without regard to ASCII
// case.  Only the first m_hashLength characters (the shortest token's length)
// are hashed, so tokens that share a prefix lie on one probe run in array
// order: a token that is the prefix of another must come after it.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

struct TokenDef {
    const wchar_t* token;
    uint32_t       id;
};

struct TokenSlot {
    const wchar_t* token;  // null: empty slot
    uint32_t       id;
    uint32_t       hash;
    unsigned       length;
};

struct TokenTable {
    unsigned          m_hashLength = 0;
    unsigned          m_mask = 0;
    TArray<TokenSlot> m_byToken;
    TArray<TokenSlot> m_byId;
};

void TokenTableBuild(TokenTable* table, unsigned count, const TokenDef* tokens);
// 1 and the id of the token equal to the whole text; else 0 and id -1.
int TokenTableFind(const TokenTable* table, const wchar_t* text, uint32_t* id);
// 1 and the id when a token matches the start of the text, the cursor moved
// past it; else 0 and id -1.
int TokenTableFindPrefix(const TokenTable* table, const wchar_t** cursor, uint32_t* id);
// The token of an id, or null.
const wchar_t* TokenTableGetToken(const TokenTable* table, uint32_t id);

// The tables built before main for the markup text and the message of the day.
enum TokenTableName : unsigned {
    TOKEN_TABLE_ALIGN,
    TOKEN_TABLE_MARKUP_ATTRIB,
    TOKEN_TABLE_MARKUP_TAG,
    TOKEN_TABLE_COLOR,
    TOKEN_TABLE_MOTD_FLAGS,
    TOKEN_TABLES,
};
const TokenTable* TokenTableGet(TokenTableName name);

constexpr uint32_t TOKEN_TAG_OPEN  = 0x40000000;
constexpr uint32_t TOKEN_TAG_CLOSE = 0xC0000000;
