// Support of the constant-table tests: a check handler that returns, so a
// test sees both the reported bound and what the accessor answers after it.
#pragma once

#include "vx/const/const.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ConstChecks : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The texts reported since the last call, cleared.
    std::vector<std::string> Take();

private:
    ConstCheckHandler m_previous = nullptr;
};

// Expects exactly these check texts (in order) from the statement.
#define EXPECT_CHECKS(statement, ...)                               \
    do {                                                            \
        Take();                                                     \
        statement;                                                  \
        EXPECT_EQ(Take(), (std::vector<std::string>{__VA_ARGS__})); \
    } while (0)
