/*
 * Maps token text to ids and back through two open-addressed tables, one probed by text hash and
 * one by id. TokenTableBuild fills both from a definition list, with the shortest token's length
 * as the hash length, so text can be looked up before its token's end is known. The exact and the
 * prefix find share TokenSearch and differ only in the comparison they pass. The fixed tables are
 * built together on the first Tables call and handed out by TokenTableGet.
 */
#include "base/services/tokentable.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

#include <bit>

// Returns the first empty slot from start on, wrapping by the mask; it ends only because the table
// has empty slots. Entries with the same start therefore lie in the order they were added, which
// prefix matches and shared ids rely on.
static unsigned TokenProbe(const TArray<TokenSlot>& slots, unsigned mask, uint32_t start) {
    unsigned index = start & mask;
    while (slots[index].token)
        index = (index + 1) & mask;
    return index;
}

void TokenTableBuild(TokenTable* table, unsigned count, const TokenDef* tokens) {
    ASSERT(count);
    unsigned shortest = ~0u;
    for (unsigned i = 0; i < count; ++i) {
        unsigned len = StrLen(tokens[i].token);
        if (len < shortest)
            shortest = len;
    }
    table->m_hashLength = shortest;
    // The lookups take a hash length of 0 as a table with nothing in it, so an empty token is not
    // allowed.
    ASSERT_TEXT(table->m_hashLength, "m_hashLength");

    // At least half of the slots stay empty, which ends every probe run; the mask needs a power of
    // two. The 21 markup tags get 64 slots.
    unsigned slots = std::bit_ceil(2 * count);
    table->m_mask = slots - 1;
    TokenSlot empty = {nullptr, 0, 0, 0};
    table->m_byToken.SetAlloc(slots, slots);
    table->m_byId.SetAlloc(slots, slots);
    for (unsigned i = 0; i < slots; ++i)
        table->m_byToken[i] = table->m_byId[i] = empty;

    for (unsigned i = 0; i < count; ++i) {
        // Only the pointer to the token is kept, so the strings must outlive the table.
        TokenSlot slot = {tokens[i].token, tokens[i].id, StrHashI(tokens[i].token, table->m_hashLength),
                          StrLen(tokens[i].token)};
        table->m_byToken[TokenProbe(table->m_byToken, table->m_mask, slot.hash)] = slot;
        table->m_byId[TokenProbe(table->m_byId, table->m_mask, slot.id)] = slot;
    }
}

// Walks the probe run of the text's hash; match decides on each candidate.
template <class Match> static const TokenSlot* TokenSearch(const TokenTable* table, const wchar_t* text, Match match) {
    if (!table->m_hashLength)
        return nullptr;
    uint32_t hash = StrHashI(text, table->m_hashLength);
    for (unsigned index = hash & table->m_mask;; index = (index + 1) & table->m_mask) {
        const TokenSlot& slot = table->m_byToken[index];
        if (!slot.token)
            return nullptr;
        // The stored hash rules out most strangers in the run before the text is compared.
        if (slot.hash == hash && match(slot))
            return &slot;
    }
}

// The return value tells a miss, not the id: (uint32_t)-1 is also the colour stored for
// ItemCommon.
int TokenTableFind(const TokenTable* table, const wchar_t* text, uint32_t* id) {
    const TokenSlot* slot = TokenSearch(table, text, [text](const TokenSlot& s) { return !StrCmpI(s.token, text); });
    *id = slot ? slot->id : (uint32_t)-1;
    return slot != nullptr;
}

// Matches when the text begins with a token, whatever follows it, and the first match in the run
// wins. The cursor moves past the token on a match and stays put on a miss.
int TokenTableFindPrefix(const TokenTable* table, const wchar_t** cursor, uint32_t* id) {
    const wchar_t* text = *cursor;
    const TokenSlot* slot =
        TokenSearch(table, text, [text](const TokenSlot& s) { return !StrCmpI(s.token, text, s.length); });
    *id = slot ? slot->id : (uint32_t)-1;
    if (slot)
        *cursor += slot->length;
    return slot != nullptr;
}

const wchar_t* TokenTableGetToken(const TokenTable* table, uint32_t id) {
    if (!table->m_hashLength)
        return nullptr;
    // Ids are not hashed, so their low bits choose the start. In the table of s_motdFlags 0x80 and
    // 0x40 both start at slot 0; 0x40, added later, passes slots 1 and 2, held by ids 0x1 and 0x2,
    // and sits in slot 3.
    for (unsigned index = id & table->m_mask;; index = (index + 1) & table->m_mask) {
        const TokenSlot& slot = table->m_byId[index];
        if (!slot.token)
            return nullptr;
        if (slot.id == id)
            return slot.token;
    }
}

// --- The start-up tables ---------------------------------------------------

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

static const TokenDef s_align[] = {{L"center", 1}, {L"left", 2}, {L"right", 3}};

static const TokenDef s_markupAttrib[] = {
    {L"halign=", 0}, {L"artSize=", 1}, {L"consumeV=", 2}, {L"fileId=", 3},  {L"color=", 4},  {L"size=", 5},
    {L"hoverColor=", 6}, {L"textFlow=", 7}, {L"viewPos=", 8}, {L"viewSize=", 9}, {L"=", 10}, {L"text=", 11},
};

// A token must come before any shorter one that it begins with. All hash by two characters, so
// "<brx", "<br" and "<b" share a start and are tried in this order; with "<b" first, a prefix find
// would never reach the other two.
static const TokenDef s_markupTag[] = {
    {L"<brx", 1}, {L"<br", 0}, {L"<img", 2}, {L"<p", 3}, {L"<quote", 4},
    {L"<a", TOKEN_TAG_OPEN + 5},       {L"</a", TOKEN_TAG_CLOSE + 5},
    {L"<b", TOKEN_TAG_OPEN + 6},       {L"</b", TOKEN_TAG_CLOSE + 6},
    {L"<c", TOKEN_TAG_OPEN + 7},       {L"</c", TOKEN_TAG_CLOSE + 7},
    {L"<font", TOKEN_TAG_OPEN + 8},    {L"</font", TOKEN_TAG_CLOSE + 8},
    {L"<indent", TOKEN_TAG_OPEN + 9},  {L"</indent", TOKEN_TAG_CLOSE + 9},
    {L"<li", TOKEN_TAG_OPEN + 10},     {L"</li", TOKEN_TAG_CLOSE + 10},
    {L"<u", TOKEN_TAG_OPEN + 11},      {L"</u", TOKEN_TAG_CLOSE + 11},
    {L"<s", TOKEN_TAG_OPEN + 12},      {L"</s", TOKEN_TAG_CLOSE + 12},
};

// The colour is the id, so names can share one; the reverse lookup then gives the name listed
// first, ItemCommon rather than ItemBasic for 0xFFFFFFFF.
static const TokenDef s_colors[] = {
    {L"CinName", 0xFFFFD373},     {L"ItemCommon", 0xFFFFFFFF},   {L"ItemEnhance", 0xFFA0F5F8},
    {L"ItemUncommon", 0xFFB38AEC}, {L"ItemRare", 0xFFFFD24F},    {L"ItemUnique", 0xFF00FF00},
    {L"ItemUniquePvp", 0xFFED1C24}, {L"ItemDull", 0xFFA0A0A0},   {L"ItemBasic", 0xFFFFFFFF},
    {L"ItemBonus", 0xFFA0F5F8},   {L"ItemAssign", 0xFF6CC16D},   {L"ItemCustom", 0xFFA0A0A0},
    {L"ItemRestrict", 0xFFF67D4D}, {L"ItemSell", 0xFFFFFF00},    {L"Label", 0xFFFFEAB8},
    {L"Quest", 0xFF00FF00},       {L"SkillDull", 0xFFA0A0A0},    {L"Warning", 0xFFED0002},
};

// Each id is a bit of its own, so flags can be combined in one value.
static const TokenDef s_motdFlags[] = {
    {L"LangEnglish", 0x1},   {L"LangKorean", 0x2},   {L"LangFrench", 0x4},   {L"LangGerman", 0x8},
    {L"LangItalian", 0x10},  {L"LangSpanish", 0x20}, {L"LangCHS", 0x80},     {L"LangCHT", 0x40},
    {L"LangJPN", 0x100},     {L"LangPolish", 0x200}, {L"LangRussian", 0x400}, {L"LocAmerica", 0x10000},
    {L"LocEurope", 0x40000}, {L"LocKorea", 0x20000}, {L"LocCHS", 0x200000},  {L"LocCHN", 0x400000},
    {L"LocCHT", 0x80000},    {L"LocJPN", 0x100000},
};

namespace {
struct StartupTables {
    TokenTable tables[TOKEN_TABLES];
    StartupTables() {
        TokenTableBuild(&tables[TOKEN_TABLE_ALIGN], arrsize(s_align), s_align);
        TokenTableBuild(&tables[TOKEN_TABLE_MARKUP_ATTRIB], arrsize(s_markupAttrib), s_markupAttrib);
        TokenTableBuild(&tables[TOKEN_TABLE_MARKUP_TAG], arrsize(s_markupTag), s_markupTag);
        TokenTableBuild(&tables[TOKEN_TABLE_COLOR], arrsize(s_colors), s_colors);
        TokenTableBuild(&tables[TOKEN_TABLE_MOTD_FLAGS], arrsize(s_motdFlags), s_motdFlags);
    }
};
}  // namespace

// A local static is built on the first call, so start-up code in another source file can ask for a
// table before s_buildAtStartup is initialised.
static StartupTables& Tables() {
    static StartupTables s_tables;
    return s_tables;
}

// Built before main, like the other start-up tables.
[[maybe_unused]] static const StartupTables& s_buildAtStartup = Tables();

const TokenTable* TokenTableGet(TokenTableName name) {
    ASSERT(name < TOKEN_TABLES);
    return &Tables().tables[name];
}
