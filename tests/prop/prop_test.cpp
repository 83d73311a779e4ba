#include "vxtest.h"
#include "base/rtl/prop.h"

#include <windows.h>

#include <vector>

// Slots 20, 21 and 23 are unassigned in the program, so tests may use them.
static std::vector<int> s_calls;  // +slot for a creator, -slot-100 for a destroyer

static void* Create20() { s_calls.push_back(20); return (void*)0x2000; }
static void* Create21() { s_calls.push_back(21); return nullptr; }  // leaves the slot empty
static void* Create23() { s_calls.push_back(23); return PropContextGetSlot(20); }  // sees slot 20 filled
static void Destroy20(void* v) { s_calls.push_back(-120); EXPECT_EQ(v, (void*)0x2000); }
static void Destroy21(void*) { s_calls.push_back(-121); }
static void Destroy23(void* v) {
    s_calls.push_back(-123);
    EXPECT_EQ(v, (void*)0x2000);
    EXPECT_EQ(PropContextGetSlot(20), (void*)0x2000);  // lower slots still intact
}

class PropTest : public ::testing::Test {
protected:
    void SetUp() override {
        PropRegisterCreate(20, Create20);
        PropRegisterCreate(21, Create21);
        PropRegisterCreate(23, Create23);
        PropRegisterDestroy(20, Destroy20);
        PropRegisterDestroy(21, Destroy21);
        PropRegisterDestroy(23, Destroy23);
        s_calls.clear();
    }
    void TearDown() override {
        for (unsigned slot : {20u, 21u, 23u}) {
            PropRegisterCreate(slot, nullptr);
            PropRegisterDestroy(slot, nullptr);
        }
    }
};

TEST_F(PropTest, CreatorsAscendDestroyersDescendAndEmptySlotsAreSkipped) {
    PropContext* c = PropContextCreate(PROP_FLAG_INTERACTIVE);
    // Time (slot 1) is registered by the runtime itself and runs first.
    EXPECT_NE(c->slots[PROP_SLOT_TIME], nullptr);
    EXPECT_EQ(s_calls, (std::vector<int>{20, 21, 23}));
    EXPECT_EQ(c->slots[20], (void*)0x2000);
    EXPECT_EQ(c->slots[21], nullptr);
    EXPECT_EQ(c->slots[23], (void*)0x2000);
    EXPECT_EQ(c->nonInteractive, 0u);
    s_calls.clear();
    PropContextDestroy(c);
    EXPECT_EQ(s_calls, (std::vector<int>{-123, -120}));
}

TEST_F(PropTest, NoSlotsFlagRunsNoCreatorAndIsNonInteractive) {
    PropContext* c = PropContextCreate(PROP_FLAG_NO_SLOTS);
    EXPECT_TRUE(s_calls.empty());
    for (unsigned i = 0; i < PROP_SLOTS; ++i)
        EXPECT_EQ(c->slots[i], nullptr) << i;
    EXPECT_EQ(c->nonInteractive, 1u);
    PropContextSet(c);
    EXPECT_FALSE(PropIsInteractive());
    PropContextSetSlot(21, (void*)1);  // written meanwhile: its destroyer runs
    PropContextSet(nullptr);
    PropContextDestroy(c);
    EXPECT_EQ(s_calls, (std::vector<int>{-121}));
}

TEST_F(PropTest, CreateAndDestroyKeepTheCallersContext) {
    PropContext* mine = PropContextCreate(PROP_FLAG_NO_SLOTS);
    PropContextSet(mine);
    PropContext* other = PropContextCreate(0);
    EXPECT_EQ(PropContextGet(), mine);
    PropContextDestroy(other);
    EXPECT_EQ(PropContextGet(), mine);
    // Destroying the current context leaves the thread without one.
    PropContextDestroy(mine);
    EXPECT_EQ(PropContextGet(), nullptr);
    EXPECT_TRUE(PropIsDefault());
}

static DWORD WINAPI FreshThread(void* param) {
    bool* ok = (bool*)param;
    // A thread that never set a context runs on the default one.
    *ok = PropContextGet() == nullptr && PropIsDefault() && PropIsInteractive();
    void* saved = PropContextGetSlot(23);
    PropContextSetSlot(23, (void*)0x77);
    *ok = *ok && PropContextGetSlot(23) == (void*)0x77;
    PropContextSetSlot(23, saved);
    return 0;
}

TEST_F(PropTest, ThreadWithoutContextUsesTheDefaultOne) {
    PropContext* mine = PropContextCreate(PROP_FLAG_NO_SLOTS);
    PropContextSet(mine);  // this thread's context must not leak into the other
    bool ok = false;
    HANDLE t = CreateThread(nullptr, 0, FreshThread, &ok, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mine->slots[23], nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(mine);
}
