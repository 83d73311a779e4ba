// Quest task-text lines and the group records.
#include "vx/const/constquest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A copy of one parsed line that owns its text, so that whole lists can be compared with ==.
struct Line {
    std::wstring text;
    uint32_t     state;
    bool operator==(const Line& o) const { return text == o.text && state == o.state; }
};
// Lets GoogleTest print a line when a comparison fails. Characters are narrowed one by one, which
// suits the ASCII texts used here.
static std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{" << std::string(l.text.begin(), l.text.end()) << ", " << l.state << "}";
}

// ConstQuestTaskNextLine moves the cursor on at each call and returns false at the end. The line's
// text is a pointer with a length and ends where the next token starts, so it is copied by length
// and not up to a zero.
static std::vector<Line> Lines(const wchar_t* text) {
    std::vector<Line> lines;
    QuestTaskLine line;
    for (const wchar_t* cursor = text; ConstQuestTaskNextLine(&cursor, &line);)
        lines.push_back({std::wstring(line.text, line.length), line.state});
    return lines;
}

TEST(ConstQuest, TaskLines) {
    using L = std::vector<Line>;
    // A token sets the state of the text after it: 0 for {s}, 1 for {sc}.
    EXPECT_EQ(Lines(L"{s}Find the ferry{sc}Cross the marsh"), (L{{L"Find the ferry", 0}, {L"Cross the marsh", 1}}));
    // Text before the first token counts as a line with state 0.
    EXPECT_EQ(Lines(L"Before{s}after"), (L{{L"Before", 0}, {L"after", 0}}));
    // A token directly after another is not parsed but becomes the start of the line's text.
    EXPECT_EQ(Lines(L"{s}{sc}words"), (L{{L"{sc}words", 0}}));
    // An unknown token still ends the line, then stays in the text of the next one.
    EXPECT_EQ(Lines(L"{s}one{x}two"), (L{{L"one", 0}, {L"{x}two", 0}}));
    EXPECT_EQ(Lines(L"{S}Upper{SC}Case"), (L{{L"Upper", 0}, {L"Case", 1}}));
    // A token with nothing after it adds no line.
    EXPECT_EQ(Lines(L"{s}done{sc}"), (L{{L"done", 0}}));
    EXPECT_EQ(Lines(L""), L{});
    EXPECT_EQ(Lines(L"{sc}  two\nlines  {s} x"), (L{{L"  two\nlines  ", 1}, {L" x", 0}}));
    EXPECT_EQ(Lines(L"{"), (L{{L"{", 0}}));
}

// On success the cursor moves past the token, whose case does not matter. On failure the cursor
// stays and the id becomes -1, so the old id is not left behind.
TEST(ConstQuest, Tokens) {
    const wchar_t* text = L"{SC}rest";
    uint32_t id = 0;
    EXPECT_TRUE(ConstQuestFindToken(&text, &id));
    EXPECT_EQ(id, (uint32_t)QUEST_TASK_TOKEN_DONE);
    EXPECT_EQ(std::wstring(text), L"rest");
    EXPECT_FALSE(ConstQuestFindToken(&text, &id));
    EXPECT_EQ(id, (uint32_t)-1);
    EXPECT_EQ(std::wstring(text), L"rest");
}

TEST(ConstQuest, GroupRecords) {
    // Records live for the whole run: each run of the test takes new names.
    static wchar_t s_run = 0;
    // Incremented before use, so the value is not zero, which would cut the name short.
    const wchar_t run = ++s_run;
    const wchar_t name[] = {0x0108, 0x8101, 0x0112, run, 0};
    const wchar_t other[] = {0x0108, 0x8101, 0x0113, run, 0};
    GroupStaticData* record = ConstQuestGroupFindOrAdd(name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->open, 1u);  // a new group starts open
    // Written through the returned pointer; the lookups below must see it, so the caller holds the
    // stored record and not a copy.
    record->open = 0;
    // The same characters at another address show that names are matched by content.
    std::wstring copy(name);
    EXPECT_EQ(ConstQuestGroupFindOrAdd(copy.c_str()), record);
    EXPECT_EQ(ConstQuestGroupFindOrAdd(copy.c_str())->open, 0u);
    EXPECT_NE(record->name, name);  // its own copy
    GroupStaticData* second = ConstQuestGroupFindOrAdd(other);
    EXPECT_NE(second, record);
    EXPECT_EQ(second->open, 1u);
    // Many groups: the table grows and keeps finding every one.
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < 300; ++i)
        names.push_back(L"group " + std::to_wstring(i) + L" of run " + std::to_wstring(run));
    // The pointers are kept while the table grows. Finding the same ones afterwards proves that
    // growth does not move the records.
    std::vector<GroupStaticData*> records;
    for (auto& n : names)
        records.push_back(ConstQuestGroupFindOrAdd(n.c_str()));
    for (unsigned i = 0; i < names.size(); ++i)
        EXPECT_EQ(ConstQuestGroupFindOrAdd(names[i].c_str()), records[i]);
}
