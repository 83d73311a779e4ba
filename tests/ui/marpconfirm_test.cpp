// The confirm-removal dialog: the reason's message naming the shown item,
// answers that carry the target item, the context its creator attaches, and
// records it refuses.
#include "uiharness.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/marketplace/marpconfirmremoval.h"

namespace {

using game::CodedTree;

// Two different ids, so that a test can tell the item named in the message from the item the
// answer carries.
constexpr uint32_t MARP_TARGET = 801, MARP_SHOWN = 802;

// Both items exist with names in the item client before a dialog opens, because the message is
// built from them. Open makes a dialog under the recording owner, Asked then gives the texts that
// were requested, and TakeNotes gives the answers the owner received.
class MarpConfirmTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        owner = Parent();
        // The dialog reports its answer to its owner, so recording has to be on before a dialog
        // can be opened.
        RecordNotifications(owner);
        for (uint32_t id : {MARP_TARGET, MARP_SHOWN}) {
            bool existed = false;
            ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, 5, 0, 0, 0, 1, 0, 10, false, &existed));
            // The names differ so that finding one in a message excludes the other.
            const std::wstring name = game::Coded(id == MARP_TARGET ? L"Tide Lantern" : L"Brass Compass");
            ItemCliSrvSetDetail(id, 500 + id, 1, name.c_str(), 0, nullptr);
        }
        m_log = LogQueueOpen(0);
    }
    // The items and the log reader are released before the base class takes down what they were
    // set up on.
    void TearDown() override {
        for (uint32_t id : {MARP_TARGET, MARP_SHOWN})
            ItemCliSrvDestroyItem(id);
        LogQueueClose(m_log);
        UiWindowTest::TearDown();
    }
    // With shown left at 0 the message names the target itself. The 4 is the dialog's child code
    // under the owner and comes back as the first number of each recorded answer.
    FrameId Open(uint32_t reason, uint32_t shown = 0) {
        const MarpConfirmRemovalRecord record = {MARP_TARGET, shown, reason};
        const FrameId dialog = MarpConfirmRemoval(owner, 4, record);
        Pass();
        return dialog;
    }
    // The expected name comes from the item client in its coded form, so the tests compare against
    // what the client gives for the item and need no copy of that form.
    static std::string Name(uint32_t item) {
        const wchar_t* name = nullptr;
        ItemCliGetNameDesc(item, 0xF7, 1, &name, nullptr);
        return CodedTree(name);
    }
    FrameId owner = 0;
    LogQueueReader* m_log = nullptr;
};

TEST_F(MarpConfirmTest, EachReasonShowsItsMessage) {
    // Reason 1 is missing because it has no message and is refused; reasons 6 to 9 share one.
    const std::pair<uint32_t, const char*> cases[] = {{0, "78775"}, {2, "79421"}, {3, "78776"}, {4, "78777"},
                                                      {5, "78778"}, {6, "78779"}, {7, "78779"}, {8, "78779"},
                                                      {9, "78779"}};
    const std::string target = Name(MARP_TARGET);
    ASSERT_NE(target, "");
    for (auto [reason, text] : cases) {
        const FrameId dialog = Open(reason);
        ASSERT_TRUE(dialog) << reason;
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
        const std::string asked = Asked();
        EXPECT_NE(asked.find(std::string(text) + "(c1=" + target + ")"), std::string::npos) << reason << ": " << asked;
        EXPECT_NE(asked.find("32"), std::string::npos);
        EXPECT_NE(asked.find("24"), std::string::npos);
        // Destroying the dialog is not an answer: after all the reasons the owner must have
        // received nothing.
        FrameDestroy(dialog);
    }
    EXPECT_EQ(TakeNotes(), "");
}

TEST_F(MarpConfirmTest, TheShownItemIsNamedAndTheTargetAnswers) {
    const std::string shown = Name(MARP_SHOWN), target = Name(MARP_TARGET);
    // With equal names, the check below that the target's name is absent could not hold.
    ASSERT_NE(shown, target);
    struct Case {
        const char* name;
        int32_t     button;  // -1: a close request
        const char* note;
    };
    // A note reads child code, notification, item: "4:6:801" is a confirmation and "4:7:801" a
    // cancellation. A close request must count as a cancellation, and each carries the target 801,
    // although the message names 802.
    const Case cases[] = {{"confirm", MARP_CHILD_CONFIRM, "4:6:801"},
                          {"cancel", MARP_CHILD_CANCEL, "4:7:801"},
                          {"close", -1, "4:7:801"}};
    for (const Case& c : cases) {
        const FrameId dialog = Open(6, MARP_SHOWN);
        ASSERT_TRUE(dialog) << c.name;
        const std::string asked = Asked();
        EXPECT_NE(asked.find("78779(c1=" + shown + ")"), std::string::npos) << asked;
        EXPECT_EQ(asked.find(target), std::string::npos) << asked;
        uint32_t item = 0;
        FrameSendMsg(dialog, MARP_MSG_QUERY_ITEM, nullptr, &item);
        EXPECT_EQ(item, MARP_TARGET);
        if (c.button >= 0) {
            FrameNotify(FrameGetChild(dialog, c.button), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        } else {
            FrameClose(dialog);
        }
        EXPECT_EQ(TakeNotes(), c.note) << c.name;
        // The dialog goes away by itself after any of the three answers, so the loop never
        // destroys it.
        EXPECT_FALSE(FrameIsValid(dialog)) << c.name;
    }
}

TEST_F(MarpConfirmTest, TheContextReadsBackAndIsZeroBeforeItIsSet) {
    const FrameId dialog = Open(0);
    ASSERT_TRUE(dialog);
    // The 99s make sure that the zeros read below were written by the dialog and are not just
    // untouched variables.
    uint32_t agent = 99, slot[2] = {99, 99};
    FrameSendMsg(dialog, MARP_MSG_QUERY_AGENT, nullptr, &agent);
    FrameSendMsg(dialog, MARP_MSG_QUERY_SLOT, nullptr, slot);
    EXPECT_EQ(agent, 0u);
    EXPECT_EQ(slot[0], 0u);
    EXPECT_EQ(slot[1], 0u);
    const uint32_t newAgent = 17, newSlot[2] = {3, 12};
    FrameSendMsg(dialog, MARP_MSG_SET_AGENT, &newAgent, nullptr);
    FrameSendMsg(dialog, MARP_MSG_SET_SLOT, newSlot, nullptr);
    FrameSendMsg(dialog, MARP_MSG_QUERY_AGENT, nullptr, &agent);
    FrameSendMsg(dialog, MARP_MSG_QUERY_SLOT, nullptr, slot);
    EXPECT_EQ(agent, 17u);
    EXPECT_EQ(slot[0], 3u);
    EXPECT_EQ(slot[1], 12u);
    FrameDestroy(dialog);
}

// A reason without a message, one past the last, or no target: nothing is
// made, and a frame made with such a record anyway closes itself.
TEST_F(MarpConfirmTest, RecordsItCannotShowAreRefused) {
    // One record for each ground of refusal: reason 1 has no message, 10 is past the last reason
    // 9, and the third has a valid reason but no target.
    const MarpConfirmRemovalRecord records[] = {{MARP_TARGET, 0, 1}, {MARP_TARGET, 0, 10}, {0, 0, 0}};
    for (const MarpConfirmRemovalRecord& record : records) {
        EXPECT_EQ(MarpConfirmRemoval(owner, 4, record), 0u) << record.removalReason;
        EXPECT_NE(TestDrainLog(m_log).find("confirm-removal refused"), std::string::npos);
        // The same refusal is logged again in the next round, and the clock has to pass the log's
        // repeat time for that line not to be held back.
        TimeAdvance(LOG_REPEAT_MS);
        // Creating the frame directly goes around the check in MarpConfirmRemoval, so the frame
        // procedure has to refuse the record itself. The child code 5 keeps it apart from the 4
        // used above.
        const FrameId frame = FrameCreate(owner, 0, 5, MarpConfirmRemovalProc, (uintptr_t)&record, nullptr);
        Pass();
        EXPECT_FALSE(FrameIsValid(frame)) << record.removalReason;
        EXPECT_FALSE(FrameGetChild(owner, 5));
        TestDrainLog(m_log);
        TimeAdvance(LOG_REPEAT_MS);
    }
    // Refused records must leave no trace for the player or the owner: no text was requested and
    // no answer was sent.
    EXPECT_EQ(Asked(), "");
    EXPECT_EQ(TakeNotes(), "");
}

}  // namespace
