// Links tables: the program row is in force until a table is put in its
// place; a set hands back what to restore, a swap restores it at its end,
// and null or the program row itself puts the program row back.
#include "base/rtl/links.h"

#include <gtest/gtest.h>

namespace {

struct ProbeLinks {
    int (*answer)();
};

int ProgramAnswer() { return 1; }

const ProbeLinks s_probeTwo = { .answer = [] { return 2; } };
const ProbeLinks s_probeThree = { .answer = [] { return 3; } };

}  // namespace

template <> const ProbeLinks TLinks<ProbeLinks>::program = { .answer = ProgramAnswer };

TEST(LinksTest, SetHandsBackWhatToRestore) {
    EXPECT_EQ(&LinksGet<ProbeLinks>(), &LinksProgram<ProbeLinks>());
    EXPECT_EQ(LinksGet<ProbeLinks>().answer(), 1);

    const ProbeLinks* previous = LinksSet(&s_probeTwo);
    EXPECT_EQ(previous, &LinksProgram<ProbeLinks>()) << "never null: the program row itself";
    EXPECT_EQ(LinksGet<ProbeLinks>().answer(), 2);
    EXPECT_EQ(LinksProgram<ProbeLinks>().answer(), 1) << "the program row stays reachable";

    EXPECT_EQ(LinksSet<ProbeLinks>(nullptr), &s_probeTwo);
    EXPECT_EQ(&LinksGet<ProbeLinks>(), &LinksProgram<ProbeLinks>());

    // Putting back what a set handed back restores the program row too.
    LinksSet(&s_probeThree);
    LinksSet(previous);
    EXPECT_EQ(TLinks<ProbeLinks>::current, nullptr);
}

TEST(LinksTest, NestedSwapsRestoreInTurn) {
    {
        TLinksSwap<ProbeLinks> outer(s_probeTwo);
        EXPECT_EQ(LinksGet<ProbeLinks>().answer(), 2);
        {
            TLinksSwap<ProbeLinks> inner(s_probeThree);
            EXPECT_EQ(LinksGet<ProbeLinks>().answer(), 3);
        }
        EXPECT_EQ(LinksGet<ProbeLinks>().answer(), 2);
    }
    EXPECT_EQ(&LinksGet<ProbeLinks>(), &LinksProgram<ProbeLinks>());
}
