// The transaction engine on its own: requests of the game protocol, whose
// connection reads as up while no game server was left, served one at a time.
#include "vxtest.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gctrans.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> s_events;

class FakeRequest : public GcTransaction {
public:
    FakeRequest(const char* name, uint32_t type) : GcTransaction(type, GC_PROTOCOL_GAME), m_name(name) {}
    int  Prepare() override { s_events.push_back(m_name + " prepare"); return 1; }
    void Send() override { s_events.push_back(m_name + " send"); }
    void Complete() override { s_events.push_back(m_name + " done " + std::to_string(m_error)); }

private:
    std::string m_name;
};

}  // namespace

TEST(GcTransactions, ServedOneAtATimeCancelledByMaskAndIdsWrap) {
    s_events.clear();
    GcGameResetStatusForTest();  // the last run left the game
    ASSERT_EQ(GcGameGetStatus(), GC_GAME_OK);

    // Ids after 0xFFFFFFFF restart at 1.
    GcTransactionSetNextId(0xFFFFFFFF);
    auto* a = new FakeRequest("a", 2);
    auto* b = new FakeRequest("b", 3);
    uint32_t aId = a->m_id, bId = b->m_id;
    EXPECT_EQ(aId, 0xFFFFFFFFu);
    EXPECT_EQ(bId, 1u);

    // The second waits in the list until the first has its answer.
    GcProcessTransactions();
    EXPECT_EQ(s_events, (std::vector<std::string>{ "a prepare", "a send" }));
    EXPECT_EQ(GcTransactionDone(bId, 0), 0) << "b has sent nothing yet";
    EXPECT_EQ(GcTransactionDone(aId, 0), 1);
    GcProcessTransactions();
    EXPECT_EQ(s_events, (std::vector<std::string>{ "a prepare", "a send", "a done 0", "b prepare", "b send" }));

    // A server error completes the request with it; the answer of an id no
    // request waits for changes nothing.
    EXPECT_EQ(GcTransactionDone(bId, 12), 0);
    EXPECT_EQ(GcTransactionDone(77, 0), 0);
    GcProcessTransactions();
    EXPECT_EQ(s_events.back(), "b done 12");
    EXPECT_EQ(GcTransactionCount(), 0u);

    // The login's mask cancels every request but stays on the game server;
    // the logout's also leaves it.
    s_events.clear();
    new FakeRequest("c", GC_TRANS_AUTH | 5);
    new FakeRequest("d", GC_TRANS_WORLD | 15);
    GcProcessTransactions();
    GcTransactionsCancelMask(0xDFFFFFFF);
    GcProcessTransactions();
    EXPECT_EQ(s_events, (std::vector<std::string>{ "c prepare", "c send", "c done 1", "d done 1" }));
    EXPECT_EQ(GcGameGetStatus(), GC_GAME_OK);

    new FakeRequest("e", 16);
    GcTransactionsCancelMask(0x0010);  // by kind
    GcProcessTransactions();
    EXPECT_EQ(s_events.back(), "e done 1");
    GcTransactionsCancelMask(0xFFFFFFFF);
    EXPECT_EQ(GcGameGetStatus(), GC_GAME_LEFT);
}

TEST(GcTransactions, TheLoginWithoutAPortalFailsAtOnce) {
    // No client context: the layer posts nothing, and the account data stays
    // unknown, so an upload is refused rather than queued.
    wchar_t password[] = L"not-logged";
    GcLogin(L"someone", password, nullptr);
    EXPECT_EQ(password[0], 0) << "the password is wiped";
    EXPECT_EQ(GcTransactionCount(), 0u);
    uint8_t blob[4] = { 1, 2, 3, 4 };
    EXPECT_EQ(GcSetAuthData(sizeof(blob), blob), 0);
    EXPECT_EQ(GcTransactionCount(), 0u);
}
