// The page machine: paths made with Next, Back and GoTo, and every state or
// link out of range refused with the machine left exactly as it was.
#include "vxtest.h"

#include "vx/ui/uiinterfacestate.h"

#include <string>

namespace {

// "current | next/back of each state", e.g. "1 | 1/-1 -1/0 -1/-1".
std::string Dump(const UiInterfaceState& m) {
    std::string out = std::to_string(UiInterfaceStateGet(&m)) + " |";
    for (const UiInterfaceStateLinks& l : m.links)
        out += " " + std::to_string(l.next) + "/" + std::to_string(l.back);
    return out;
}

TEST(UiInterfaceState, NextAndBackRetraceThePath) {
    UiInterfaceState m;
    UiInterfaceStateInit(&m, 3, 0);
    EXPECT_EQ(Dump(m), "0 | -1/-1 -1/-1 -1/-1");
    UiInterfaceStateSetNext(&m, 1);
    EXPECT_EQ(UiInterfaceStateNext(&m), 1);
    EXPECT_EQ(UiInterfaceStateGetBack(&m), 0);
    EXPECT_EQ(UiInterfaceStateBack(&m), 0);
    EXPECT_EQ(UiInterfaceStateNext(&m), 1);
    EXPECT_EQ(Dump(m), "1 | 1/-1 -1/0 -1/-1");

    // Three pages on: Back twice walks the same path home.
    UiInterfaceStateSetNext(&m, 2);
    EXPECT_EQ(UiInterfaceStateNext(&m), 2);
    EXPECT_EQ(UiInterfaceStateBack(&m), 1);
    EXPECT_EQ(UiInterfaceStateBack(&m), 0);
    EXPECT_EQ(Dump(m), "0 | 1/-1 2/0 -1/1");
}

TEST(UiInterfaceState, GoToSplicesTheTargetIntoThePath) {
    UiInterfaceState m;
    UiInterfaceStateInit(&m, 4, 0);
    UiInterfaceStateSetNext(&m, 1);
    UiInterfaceStateNext(&m);

    // The current state: nothing happens.
    EXPECT_FALSE(UiInterfaceStateGoTo(&m, 1));
    EXPECT_EQ(Dump(m), "1 | 1/-1 -1/0 -1/-1 -1/-1");

    // 2 takes 1's place after 0; 1 keeps its own links.
    EXPECT_TRUE(UiInterfaceStateGoTo(&m, 2));
    EXPECT_EQ(Dump(m), "2 | 2/-1 -1/0 -1/0 -1/-1");
    EXPECT_EQ(UiInterfaceStateBack(&m), 0);
    EXPECT_EQ(UiInterfaceStateNext(&m), 2);

    // From 0, which has no back link: no next link changes and the target
    // loses its back link.
    UiInterfaceStateBack(&m);
    EXPECT_TRUE(UiInterfaceStateGoTo(&m, 3));
    EXPECT_EQ(Dump(m), "3 | 2/-1 -1/0 -1/0 -1/-1");

    // Going to the page before is a step back: no state links to itself.
    UiInterfaceStateInit(&m, 3, 0);
    UiInterfaceStateSetNext(&m, 1);
    UiInterfaceStateNext(&m);
    EXPECT_TRUE(UiInterfaceStateGoTo(&m, 0));
    EXPECT_EQ(Dump(m), "0 | 1/-1 -1/0 -1/-1");

    // From an empty machine GoTo picks the first page.
    UiInterfaceStateInitEmpty(&m, 2);
    EXPECT_TRUE(UiInterfaceStateGoTo(&m, 1));
    EXPECT_EQ(Dump(m), "1 | -1/-1 -1/-1");
}

// Each call names a state or link outside the machine: its check fails and
// the machine is left as it was (and no entry past the count is touched:
// the link array's own access checks its index).
TEST(UiInterfaceState, OutOfRangeStatesAndLinksAreRefused) {
    struct Case {
        const char* what;
        void (*call)(UiInterfaceState*);
        const char* check;
    };
    const Case cases[] = {
        {"Set(3)", [](UiInterfaceState* m) { UiInterfaceStateSet(m, 3); }, "ValidateState(newState)"},
        {"Set(-1)", [](UiInterfaceState* m) { UiInterfaceStateSet(m, -1); }, "ValidateState(newState)"},
        {"SetNext(self)", [](UiInterfaceState* m) { UiInterfaceStateSetNext(m, 1); }, "fromState != toState"},
        {"SetNext(3)", [](UiInterfaceState* m) { UiInterfaceStateSetNext(m, 3); }, "ValidateState(toState)"},
        {"SetNext(-2)", [](UiInterfaceState* m) { UiInterfaceStateSetNext(m, -2); }, "ValidateState(toState)"},
        {"SetNextLink(3, 0)", [](UiInterfaceState* m) { UiInterfaceStateSetNextLink(m, 3, 0); },
         "ValidateState(fromState)"},
        {"SetBackLink(-1, 0)", [](UiInterfaceState* m) { UiInterfaceStateSetBackLink(m, -1, 0); },
         "ValidateState(fromState)"},
        {"SetBackLink(2, 1000)", [](UiInterfaceState* m) { UiInterfaceStateSetBackLink(m, 2, 1000); },
         "ValidateState(toState)"},
        {"Next at the path's end", [](UiInterfaceState* m) { UiInterfaceStateNext(m); }, "ValidateState(newState)"},
        {"GoTo(3)", [](UiInterfaceState* m) { UiInterfaceStateGoTo(m, 3); }, "ValidateState(newState)"},
        {"GoTo(-1)", [](UiInterfaceState* m) { UiInterfaceStateGoTo(m, -1); }, "ValidateState(newState)"},
    };
    for (const Case& c : cases) {
        UiInterfaceState m;
        UiInterfaceStateInit(&m, 3, 0);
        UiInterfaceStateSetNext(&m, 1);
        UiInterfaceStateNext(&m);
        const std::string before = Dump(m);
        EXPECT_ASSERTION(c.call(&m), c.check) << c.what;
        EXPECT_EQ(Dump(m), before) << c.what;
    }

    // Back from the first page, and every move of a machine with no current state.
    UiInterfaceState m;
    UiInterfaceStateInit(&m, 3, 0);
    EXPECT_ASSERTION(UiInterfaceStateBack(&m), "ValidateState(newState)");
    EXPECT_EQ(Dump(m), "0 | -1/-1 -1/-1 -1/-1");
    UiInterfaceStateInitEmpty(&m, 2);
    EXPECT_ASSERTION(UiInterfaceStateNext(&m), "ValidateState(fromState)");
    EXPECT_ASSERTION(UiInterfaceStateBack(&m), "ValidateState(fromState)");
    EXPECT_ASSERTION(UiInterfaceStateGetNext(&m), "ValidateState(fromState)");
    EXPECT_ASSERTION(UiInterfaceStateInit(&m, 2, 2), "ValidateState(newState)");
    EXPECT_EQ(Dump(m), "-1 | -1/-1 -1/-1");
}

}  // namespace
