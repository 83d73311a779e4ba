/*
 * Collects failed check expressions in one list: SetUp empties it and installs the recorder, Take
 * drains it, and TearDown restores the previous handler and fails on leftovers.
 */
#include "consttest.h"

static std::vector<std::string> s_reported;

static void RecordCheck(const char* expression, const char*, int) { s_reported.push_back(expression); }

void ConstChecks::SetUp() {
    s_reported.clear();
    m_previous = ConstCheckSetHandler(RecordCheck);
}

void ConstChecks::TearDown() {
    ConstCheckSetHandler(m_previous);
    EXPECT_TRUE(s_reported.empty()) << "unexpected check: " << s_reported.front();
}

std::vector<std::string> ConstChecks::Take() {
    std::vector<std::string> taken;
    taken.swap(s_reported);
    return taken;
}
