/*
 * Checks the token tables, which map texts to ids and back, and the filter chain, which takes data
 * through a list of steps. Most lookups use built-in tables fetched by number; one test builds its
 * own table and looks up each of its tokens. A lookup that fails is expected to return 0 and leave
 * -1 in the id. The chain tests pass one counter to their steps as context, so the digits in the
 * output show how many steps ran.
 */
#include "vxtest.h"
#include "base/services/filterchain.h"
#include "base/services/tokentable.h"

#include <string>

TEST(TokenTable, MarkupTagPrefixesTryLongerTokensFirst) {
    const TokenTable* tags = TokenTableGet(TOKEN_TABLE_MARKUP_TAG);
    EXPECT_EQ(tags->m_hashLength, 2u);
    // The tokens stop before the closing bracket: "<br>" consumes 3 characters and leaves the
    // cursor on '>'. "<brx>" also begins with "<br" and "<b", yet must give id 1 with 4 consumed.
    struct { const wchar_t* text; uint32_t id; unsigned consumed; } cases[] = {
        {L"<brx>", 1, 4}, {L"<br>", 0, 3}, {L"<b>", TOKEN_TAG_OPEN + 6, 2}, {L"</B>", TOKEN_TAG_CLOSE + 6, 3},
        {L"<QUOTE x", 4, 6}, {L"<font color=", TOKEN_TAG_OPEN + 8, 5}, {L"<indent", TOKEN_TAG_OPEN + 9, 7},
    };
    for (auto& c : cases) {
        const wchar_t* cursor = c.text;
        uint32_t id = 0;
        EXPECT_EQ(TokenTableFindPrefix(tags, &cursor, &id), 1) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_EQ(cursor - c.text, (ptrdiff_t)c.consumed) << c.text;
    }
    const wchar_t* text = L"<z>";
    const wchar_t* cursor = text;
    uint32_t id = 0;
    // A miss must leave the cursor at the start of the text, not partway through a failed match.
    EXPECT_EQ(TokenTableFindPrefix(tags, &cursor, &id), 0);
    EXPECT_EQ(id, (uint32_t)-1);
    EXPECT_EQ(cursor, text);
}

TEST(TokenTable, WholeTextMatchesIgnoreCase) {
    uint32_t id = 0;
    EXPECT_EQ(TokenTableFind(TokenTableGet(TOKEN_TABLE_ALIGN), L"CENTER", &id), 1);
    EXPECT_EQ(id, 1u);
    // "cent" stops short of the token and "centered" runs past it; a whole-text lookup accepts
    // neither.
    EXPECT_EQ(TokenTableFind(TokenTableGet(TOKEN_TABLE_ALIGN), L"cent", &id), 0);
    EXPECT_EQ(id, (uint32_t)-1);
    EXPECT_EQ(TokenTableFind(TokenTableGet(TOKEN_TABLE_ALIGN), L"centered", &id), 0);
    EXPECT_EQ(TokenTableFind(TokenTableGet(TOKEN_TABLE_COLOR), L"itemrare", &id), 1);
    // An id is a 32-bit value with a meaning of its own, not an index into the table.
    EXPECT_EQ(id, 0xFFFFD24Fu);
    EXPECT_EQ(TokenTableFind(TokenTableGet(TOKEN_TABLE_MOTD_FLAGS), L"LocJPN", &id), 1);
    EXPECT_EQ(id, 0x100000u);
    EXPECT_EQ(TokenTableFind(TokenTableGet(TOKEN_TABLE_MARKUP_ATTRIB), L"=", &id), 1);
    EXPECT_EQ(id, 10u);
    EXPECT_STREQ(TokenTableGetToken(TokenTableGet(TOKEN_TABLE_MARKUP_ATTRIB), 7), L"textFlow=");
    EXPECT_EQ(TokenTableGetToken(TokenTableGet(TOKEN_TABLE_ALIGN), 9), nullptr);
}

TEST(TokenTable, EveryTokenOfABuiltTableIsFound) {
    // "al" is the start of "alpha", and "alpha" of "alphabet", so a lookup that compared only the
    // shorter length would return the wrong id.
    static const TokenDef defs[] = {{L"alpha", 1}, {L"alphabet", 2}, {L"beta", 3}, {L"gamma", 4}, {L"al", 5}};
    TokenTable table;
    TokenTableBuild(&table, 5, defs);
    // Five tokens give a size of 16; a change to how the build picks the size must change this
    // number too.
    EXPECT_EQ(table.m_byToken.Count(), 16u);
    for (const TokenDef& d : defs) {
        uint32_t id;
        EXPECT_EQ(TokenTableFind(&table, d.token, &id), 1) << d.token;
        EXPECT_EQ(id, d.id);
        EXPECT_STREQ(TokenTableGetToken(&table, d.id), d.token);
    }
}

TEST(TokenTableDeath, BuildChecks) {
    static const TokenDef empty[] = {{L"", 1}, {L"x", 2}};
    TokenTable table;
    EXPECT_ASSERTION(TokenTableBuild(&table, 0, empty), "Assertion: count");
    // One empty token is enough to assert, even beside a token that has text.
    EXPECT_ASSERTION(TokenTableBuild(&table, 2, empty), "Assertion: m_hashLength");
}

// Steps of a made-up record format: each appends its version digit.
static bool StepAppend(uint32_t bytes, const void* in, void* context, TArray<uint8_t>* out) {
    // The count goes up before the digit is written, so the first call after a reset to 0 appends
    // '1'.
    ++*(int*)context;
    out->AddRange((const uint8_t*)in, bytes);
    out->Add((uint8_t)('0' + *(int*)context));
    return true;
}
static bool StepFail(uint32_t, const void*, void* context, TArray<uint8_t>* out) {
    ++*(int*)context;
    out->Add('!');  // a partial output never reaches the caller
    return false;
}

static std::string AsString(const TArray<uint8_t>& a) { return std::string(a.begin(), a.end()); }

TEST(FilterChain, RunsStepsAndStopsAtAFailingOne) {
    FilterStepProc all[] = {StepAppend, StepAppend, StepAppend, StepAppend};
    TArray<uint8_t> out;
    int calls = 0;
    // Starting at version 1 of 4 skips the first step and runs three: "abc1", "abc12", "abc123".
    // The result is the version reached, 4.
    EXPECT_EQ(FilterChainRun(3, "abc", 1, 4, all, &calls, &out), 4u);
    EXPECT_EQ(AsString(out), "abc123");

    FilterStepProc failing[] = {StepAppend, StepFail, StepAppend};
    calls = 0;
    // The second step fails, so the result is 1 and the output is that of the first step. The text
    // left in out by the previous run must be replaced, not extended.
    EXPECT_EQ(FilterChainRun(3, "abc", 0, 3, failing, &calls, &out), 1u);
    EXPECT_EQ(AsString(out), "abc1");

    FilterStepProc missing[] = {StepAppend, nullptr};
    calls = 0;
    // A null step stops the chain just as a failing one does.
    EXPECT_EQ(FilterChainRun(1, "x", 0, 2, missing, &calls, &out), 1u);
    EXPECT_EQ(AsString(out), "x1");

    // Already current: the input comes out unchanged.
    EXPECT_EQ(FilterChainRun(2, "ok", 3, 3, all, &calls, &out), 3u);
    EXPECT_EQ(AsString(out), "ok");
}
