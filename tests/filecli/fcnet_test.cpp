// The file client against the Python file peer on 127.0.0.2-13: the
// servers' names resolve through host entries written here, so these tests
// need write access to the hosts file (root) and python3.
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "fcpeer.h"
#include "fctest.h"
#include "net/file/fcarchive.h"
#include "net/file/fcsrv.h"
#include "vxtest.h"
#include <windows.h>

namespace fcnet_test {

constexpr uint32_t PROGRAM_ID = 0x6000;
constexpr uint32_t TABLE_ID   = 0x310001;

uint32_t F(uint32_t baseId) { return 0x200000 + baseId; }

// The data centre of each server name 1..12.
const unsigned s_nameDc[12] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

std::string FileSpec(uint32_t fileId, const std::string& bytes) {
    return "\"" + std::to_string(fileId) + "\": {\"hex\": \"" + PeerHex(bytes) + "\"}";
}

unsigned SavedPort() {
    wchar_t path[3];
    FileIdToPath(1, path);
    HProfile profile = ProfileCreate();
    unsigned port = ProfileAddFile(profile, path) ? ProfileGetUnsigned(profile, L"File", L"ClientPort", 0, 0) : 0;
    HandleClose(profile);
    return port;
}

class FileNet : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = FilePeerUnavailable(&m_peer); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(FcTestArchive());
        FcTestDelete({1});
        FileCliSetServerDomain(m_domain.c_str());
        FcSrvSetClockOffset(0);
    }
    void TearDown() override {
        FileCliStop();
        FileCliSetServerDomain(nullptr);
        FcSrvSetClockOffset(0);
        m_hosts.Remove();
    }
    // The chain 9001 -> 9002 -> 9003 and its table, served by every server.
    void ServeChain(size_t bytes9001, size_t bytes9002, size_t bytes9003) {
        m_table = FcTestWords({0, F(9001), 9001, 9002, 0, F(9002), 9002, 9003, 0, F(9003), 9003, 0});
        m_files[0] = FcTestContent(F(9001), bytes9001);
        m_files[1] = FcTestContent(F(9002), bytes9002);
        m_files[2] = FcTestContent(F(9003), bytes9003);
        FcTestDelete({TABLE_ID, F(9001), F(9002), F(9003)});
        ASSERT_TRUE(m_peer.SetFiles("{" + FileSpec(TABLE_ID, m_table) + ", " + FileSpec(F(9001), m_files[0]) + ", " +
                                    FileSpec(F(9002), m_files[1]) + ", " + FileSpec(F(9003), m_files[2]) + "}"));
    }
    // Threshold 0: files of every priority are written at once.
    void Start() {
        FileCliStart(FcTestArchive(), 0);
        FileCliSetMode(0);
    }
    // Every name of a data centre (or all names) resolves to one peer
    // address, so no look-up waits for a name server.
    void AddDataCentre(unsigned dc, unsigned host) {
        for (unsigned n = 1; n <= 12; ++n) {
            if (s_nameDc[n - 1] == dc) {
                ASSERT_TRUE(m_hosts.Add(n, host));
            }
        }
    }
    void AddAll(unsigned host) {
        for (unsigned dc = 0; dc < 3; ++dc)
            AddDataCentre(dc, host);
    }
    uint32_t RequestChain() {
        uint32_t base = 9001;
        return FileCliRequestFiles(&base, 1, 0);
    }
    bool WaitState(EFileCliState state) { return FcTestWait([&] { return FcSrvGetState() == state; }); }
    bool WaitEvent(unsigned host, unsigned port, const std::function<bool(const PeerEvent&)>& match) {
        return FcTestWait([&] {
            for (const PeerEvent& ev : m_peer.Log(host, port))
                if (match(ev))
                    return true;
            return false;
        });
    }
    void ExpectChainInArchive() {
        EXPECT_EQ(FcTestRead(F(9001)), m_files[0]);
        EXPECT_EQ(FcTestRead(F(9002)), m_files[1]);
        EXPECT_EQ(FcTestRead(F(9003)), m_files[2]);
    }

    FilePeer    m_peer;
    std::string m_domain = FileTestDomain();
    FileHosts   m_hosts{m_domain};
    std::string m_table, m_files[3];
};

// How often the peer was asked for a file, and the delta bases it was offered.
unsigned TimesRequested(const std::vector<PeerEvent>& log, uint32_t fileId, std::vector<uint32_t>* deltas = nullptr) {
    unsigned n = 0;
    for (const PeerEvent& ev : log)
        for (size_t i = 0; ev.ev == "packet" && ev.type == FCSRV_MSG_REQUEST && i < ev.ids.size(); ++i)
            if (ev.ids[i] == fileId) {
                ++n;
                if (deltas && i < ev.deltas.size())
                    deltas->push_back(ev.deltas[i]);
            }
    return n;
}

ExeArchiveFile* NetSource() { return (ExeArchiveFile*)FileGetSource(FcTestArchive()); }
bool NetHas(uint32_t id, unsigned stream = 0) { return ArchiveFileExists(FcTestArchive(), id, stream); }

std::vector<PeerEvent> Requests(const std::vector<PeerEvent>& log) {
    std::vector<PeerEvent> out;
    for (const PeerEvent& ev : log)
        if (ev.ev == "packet" && ev.type == FCSRV_MSG_REQUEST)
            out.push_back(ev);
    return out;
}

TEST_F(FileNet, DownloadsTheChainByteIdentical) {
    // host, faults, sizes: a plain server with a file large enough for the
    // window to grow, and one that writes every byte alone (9001 goes as one
    // 1461-byte packet).
    struct Case {
        unsigned    host;
        const char* faults;
        size_t      sizes[3];
    } cases[] = {
        {2, "{}", {300000, 5000, 1}},
        {3, "{\"onebyte\": true, \"packet\": 1457}", {1457, 100, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        ServeChain(c.sizes[0], c.sizes[1], c.sizes[2]);
        AddAll(c.host);
        ASSERT_TRUE(m_peer.Serve(c.host, 6112, 0, PROGRAM_ID, TABLE_ID, c.faults));
        Start();
        uint32_t seq = RequestChain();
        ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }, 60000));
        ExpectChainInArchive();

        std::vector<PeerEvent> log = m_peer.Log(c.host, 6112);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1].ev, "preamble");
        EXPECT_EQ(log[1].hex, "0100000000f1001000010000000000000000000000");
        std::vector<PeerEvent> requests = Requests(log);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].seq, 0xF2);  // the first request starts a sample
        EXPECT_EQ(requests[0].ids, std::vector<uint32_t>{TABLE_ID});
        EXPECT_EQ(requests[1].ids, (std::vector<uint32_t>{F(9003), F(9002), F(9001)}));
        if (c.sizes[0] > 200000) {
            // Fast samples doubled the window and the server was told.
            bool told = false;
            for (const PeerEvent& ev : log)
                told = told || (ev.type == FCSRV_MSG_WINDOW && ev.window == 32768);
            EXPECT_TRUE(told);
        }
        FileCliStop();
        m_hosts.Remove();
    }
}

// The server info may carry 0xF1 or 0xF2; 0xF3, or a program file id the
// client cannot use, ends the connection.
TEST_F(FileNet, ServerInfoThatIsRefused) {
    struct Case {
        unsigned host;
        unsigned seq;
        uint32_t programFileId;
        bool     accepted;
    } cases[] = {{4, 0xF2, PROGRAM_ID, true}, {5, 0xF3, PROGRAM_ID, false}, {13, 0xF1, 0x80000001, false}};
    for (const Case& c : cases) {
        AddAll(c.host);
        ASSERT_TRUE(m_peer.Serve(c.host, 6112, 0, c.programFileId, TABLE_ID,
                                 "{\"infoseq\": " + std::to_string(c.seq) + "}"));
        Start();
        if (c.accepted) {
            EXPECT_TRUE(WaitState(FILECLI_STATE_CONNECTED));
        } else {
            ASSERT_TRUE(WaitEvent(c.host, 6112, [](const PeerEvent& ev) { return ev.ev == "closed"; }));
            EXPECT_NE(FcSrvGetState(), FILECLI_STATE_CONNECTED);
        }
        FileCliStop();
        m_hosts.Remove();
    }
}

TEST_F(FileNet, TheFastestOfThreeDataCentresIsTaken) {
    // One peer per data centre, all attempted at once: the first answer
    // under 200 ms is taken and the slower ones are let go.
    const unsigned delays[3] = {400, 180, 10};  // far enough apart for a loaded machine
    ServeChain(10, 10, 10);
    for (unsigned i = 0; i < 3; ++i) {
        AddDataCentre(i, 6 + i);
        ASSERT_TRUE(m_peer.Serve(6 + i, 6112, delays[i], PROGRAM_ID, TABLE_ID));
    }
    Start();
    uint32_t seq = RequestChain();
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    EXPECT_FALSE(Requests(m_peer.Log(8, 6112)).empty());
    // A slower centre the client had reached is let go; one whose name was
    // still being looked up when the fastest answered (a loaded machine) is
    // never reached at all.
    for (unsigned host : {6u, 7u}) {
        EXPECT_TRUE(Requests(m_peer.Log(host, 6112)).empty()) << host;
        EXPECT_TRUE(FcTestWait([&] {
            int open = 0;
            for (const PeerEvent& ev : m_peer.Log(host, 6112))
                open += ev.ev == "accept" ? 1 : ev.ev == "closed" ? -1 : 0;
            return open == 0;
        })) << host;
    }
}

TEST_F(FileNet, PortEightyIsUsedAfterAFailureAndSaved) {
    ServeChain(10, 10, 10);
    AddAll(9);
    ASSERT_TRUE(m_peer.Serve(9, 80, 0, PROGRAM_ID, TABLE_ID));
    Start();
    EXPECT_EQ(FileCliGetPort(), 6112u);
    ASSERT_TRUE(WaitState(FILECLI_STATE_CONNECTING));
    // The refused address is tried again, on the other port, 10 s later.
    FcSrvSetClockOffset(10001);
    ASSERT_TRUE(WaitState(FILECLI_STATE_CONNECTED));
    EXPECT_EQ(FileCliGetPort(), 80u);
    DWORD connected = GetTickCount();
    ASSERT_TRUE(FcTestWait([] { return SavedPort() == 80; }));
    DWORD savedAfter = GetTickCount() - connected;
    EXPECT_GE(savedAfter, 4500u);  // 17 ticks of 300 ms
    RecordProperty("port_saved_after_ms", (int)savedAfter);
    FileCliStop();
    Start();
    EXPECT_EQ(FileCliGetPort(), 80u);
}

TEST_F(FileNet, AFileDamagedTwiceMovesTheClientToAnotherServer) {
    // Data centre 0 damages 9001 every time; data centre 1 is named only
    // once the client is on the first.
    ServeChain(2000, 10, 10);
    AddDataCentre(0, 10);
    ASSERT_TRUE(m_peer.Serve(10, 6112, 0, PROGRAM_ID, TABLE_ID,
                             "{\"badcrc\": {\"" + std::to_string(F(9001)) + "\": 5}}"));
    ASSERT_TRUE(m_peer.Serve(11, 6112, 0, PROGRAM_ID, TABLE_ID));
    Start();
    uint32_t seq = RequestChain();
    // On the first server once it is asked for a file: the state itself may
    // be over (the file damaged twice, the server dropped) before a loaded
    // machine polls it, and the next attempt comes only after a pause.
    ASSERT_TRUE(WaitEvent(10, 6112, [](const PeerEvent& ev) { return ev.type == FCSRV_MSG_REQUEST; }));
    AddDataCentre(1, 11);
    // Its connection stays; a new one is refused, and the address stays
    // held, so no other run's server takes the client's next attempt.
    ASSERT_TRUE(m_peer.Unserve(10, 6112));
    ASSERT_TRUE(WaitEvent(10, 6112, [](const PeerEvent& ev) { return ev.ev == "closed"; }));
    // The next resolve pass (30 s on) finds the second server.
    FcSrvSetClockOffset(30001);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    ExpectChainInArchive();
    // The damaged file went out twice to the first server, then to the second.
    unsigned first = 0;
    for (const PeerEvent& ev : Requests(m_peer.Log(10, 6112)))
        first += (unsigned)std::count(ev.ids.begin(), ev.ids.end(), F(9001));
    EXPECT_EQ(first, 2u);
    bool second = false;
    for (const PeerEvent& ev : Requests(m_peer.Log(11, 6112)))
        second = second || std::count(ev.ids.begin(), ev.ids.end(), F(9001));
    EXPECT_TRUE(second);
}

// Old 500 under base 9000 and 620 wanted: the request offers 500 as delta
// base; once 620 is written the old version is gone and 9000 links to it.
TEST_F(FileNet, AnOlderVersionIsOfferedAsDeltaBaseAndGoesOnceTheNewOneIsWritten) {
    const uint32_t OLD = 0x80000000;
    FcTestDelete({500, 620, 9000, 500 | OLD, 9000 | OLD, 620 | OLD, TABLE_ID});
    std::string old = FcTestContent(500, 3000), now = FcTestContent(620, 3100);
    ExeOpenStream* opened = nullptr;
    ExeArchiveWriteFile(NetSource(), 500, 0, old.data(), (uint32_t)old.size(), 0, &opened);
    ExeArchiveCloseFile(NetSource(), &opened);
    ASSERT_TRUE(ExeArchiveLinkFile(NetSource(), 9000, 500));
    std::string table = FcTestWords({0, 620, 9000, 0});
    ASSERT_TRUE(m_peer.SetFiles("{" + FileSpec(TABLE_ID, table) + ", " + FileSpec(620, now) + "}"));
    AddAll(2);
    ASSERT_TRUE(m_peer.Serve(2, 6112, 0, PROGRAM_ID, TABLE_ID));
    Start();
    uint32_t base = 9000;
    uint32_t seq  = FileCliRequestFiles(&base, 1, 0);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    std::vector<uint32_t> deltas;
    EXPECT_EQ(TimesRequested(m_peer.Log(2, 6112), 620, &deltas), 1u);
    EXPECT_EQ(deltas, std::vector<uint32_t>{500});
    EXPECT_FALSE(NetHas(500));
    EXPECT_FALSE(NetHas(500 | OLD));
    EXPECT_FALSE(NetHas(9000 | OLD));
    uint32_t lo = 0, hi = 0;
    ASSERT_TRUE(ArchiveGetFileIdRange(FcTestArchive(), 9000, &lo, &hi));
    EXPECT_EQ(lo, 620u);
    EXPECT_EQ(hi, 9000u);
    EXPECT_EQ(FcTestRead(9000), now);
}

// Threshold 2: a priority-1 file waits in stream 255 and is written once the
// threshold falls; one still waiting when the client stops is not asked for
// again by the next run, which writes what it saved.
TEST_F(FileNet, BelowTheThresholdDataWaitsInStreamTwoFiftyFiveAcrossARestart) {
    const uint32_t A = 9101, B = 9102;
    FcTestDelete({TABLE_ID, F(A), F(B), A, B});
    std::string table = FcTestWords({0, F(A), A, 0, F(B), B, 0});
    std::string a = FcTestContent(F(A), 5000), b = FcTestContent(F(B), 7000);
    ASSERT_TRUE(m_peer.SetFiles("{" + FileSpec(TABLE_ID, table) + ", " + FileSpec(F(A), a) + ", " +
                                FileSpec(F(B), b) + "}"));
    AddAll(3);
    ASSERT_TRUE(m_peer.Serve(3, 6112, 0, PROGRAM_ID, TABLE_ID));
    Start();
    FileCliSetMode(2);
    uint32_t base = A;
    uint32_t seq  = FileCliRequestFiles(&base, 1, 1);
    ASSERT_TRUE(FcTestWait([&] { return NetHas(F(A), 255); }));
    EXPECT_FALSE(NetHas(F(A)));
    EXPECT_NE(FileCliGetTaskState(seq), FILECLI_STATE_READY);
    FileCliSetMode(1);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    EXPECT_EQ(FcTestRead(A), a);
    EXPECT_FALSE(NetHas(F(A), 255));

    FileCliSetMode(2);
    base = B;
    FileCliRequestFiles(&base, 1, 1);
    ASSERT_TRUE(FcTestWait([&] { return NetHas(F(B), 255); }));
    FileCliStop();
    EXPECT_TRUE(NetHas(F(B), 255));
    EXPECT_FALSE(NetHas(F(B)));
    EXPECT_EQ(TimesRequested(m_peer.Log(3, 6112), F(B)), 1u);

    Start();
    seq = FileCliRequestFiles(&base, 1, 1);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    EXPECT_EQ(FcTestRead(B), b);
    EXPECT_FALSE(NetHas(F(B), 255));
    EXPECT_EQ(TimesRequested(m_peer.Log(3, 6112), F(B)), 1u);
}

TEST_F(FileNet, SilenceEndsTheConnectionOnlyAfterItsTimeOut) {
    AddAll(12);
    ASSERT_TRUE(m_peer.Serve(12, 6112, 0, PROGRAM_ID, TABLE_ID, "{\"silence\": true}"));
    Start();
    ASSERT_TRUE(WaitState(FILECLI_STATE_CONNECTED));
    // Idle: a keep-alive after 300 s, still connected.
    FcSrvSetClockOffset(300001);
    ASSERT_TRUE(WaitEvent(12, 6112, [](const PeerEvent& ev) { return ev.type == FCSRV_MSG_KEEPALIVE; }));
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTED);
    // With a request outstanding, 30 s of silence end it.
    FcTestDelete({TABLE_ID});
    uint32_t base = 9001;
    FileCliRequestFiles(&base, 1, 0);
    ASSERT_TRUE(WaitEvent(12, 6112, [](const PeerEvent& ev) { return ev.type == FCSRV_MSG_REQUEST; }));
    FcSrvSetClockOffset(300001 + 30001);
    ASSERT_TRUE(WaitEvent(12, 6112, [](const PeerEvent& ev) { return ev.ev == "closed"; }));
    EXPECT_NE(FcSrvGetState(), FILECLI_STATE_CONNECTED);
}

// A server that sends the head of its server information and falls silent
// is dropped after the receive time-out, with a log line, and the next
// attempt (the other port, as after any close before ready) is taken.
TEST_F(FileNet, AServerSilentInsideItsServerInfoIsDroppedAfterTheTimeOut) {
    LogQueueReader* log = LogQueueOpen(0);
    ServeChain(10, 10, 10);
    AddAll(12);
    ASSERT_TRUE(m_peer.Serve(12, 6112, 0, PROGRAM_ID, TABLE_ID, "{\"infohead\": true}"));
    ASSERT_TRUE(m_peer.Serve(12, 80, 0, PROGRAM_ID, TABLE_ID));
    Start();
    uint32_t seq = RequestChain();
    ASSERT_TRUE(WaitEvent(12, 6112, [](const PeerEvent& ev) { return ev.ev == "preamble"; }));
    FcSrvTickNow();
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECTING);
    // The head may reach the client only after the clock has moved (a loaded
    // machine), and its receipt starts the silence again: the clock moves a
    // whole time-out at a time, so every drop still follows 30 s of silence.
    int32_t offset = 0;
    DWORD   moved = 0;
    ASSERT_TRUE(FcTestWait([&] {
        for (const PeerEvent& ev : m_peer.Log(12, 6112))
            if (ev.ev == "closed")
                return true;
        if (!moved || GetTickCount() - moved >= 250) {
            offset += 30001;
            FcSrvSetClockOffset(offset);
            moved = GetTickCount();
        }
        return false;
    }));
    bool logged = false;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(log, &severity))
        logged = logged || wcsstr(line, L"silent before its server information");
    LogQueueClose(log);
    EXPECT_TRUE(logged);
    // The address is eligible again 10 s after it was dropped.
    FcSrvSetClockOffset(offset + 10001);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    ExpectChainInArchive();
}

// A server that keeps sending a table the client refuses: each refusal is
// fetched again after a growing pause (a second one from the same server
// changes servers), and past the cap the download is reported failed and
// the table is asked for no more.
TEST_F(FileNet, ARefusedTableIsGivenUpAfterItsCap) {
    const uint32_t A = 9201;
    FcTestDelete({TABLE_ID, F(A), FILECLI_BASE_DEPENDENCIES});
    // Base id 9201 twice.
    const std::string table = FcTestWords({0, F(A), A, 0, F(A) + 1, A, 0});
    ASSERT_TRUE(m_peer.SetFiles("{" + FileSpec(TABLE_ID, table) + "}"));
    AddAll(13);
    ASSERT_TRUE(m_peer.Serve(13, 6112, 0, PROGRAM_ID, TABLE_ID));
    FileCliSetTableRetryPause(1);
    LogQueueReader* log = LogQueueOpen(0);
    Start();
    uint32_t base = A;
    uint32_t seq  = FileCliRequestFiles(&base, 1, 0);
    // The dropped server is eligible again once its retry pause is over.
    int32_t offset = 0;
    ASSERT_TRUE(FcTestWait([&] {
        if (FcSrvGetState() != FILECLI_STATE_CONNECTED)
            FcSrvSetClockOffset(offset += 11000);
        return FileCliGetTaskState(seq) == FILECLI_STATE_CONNECT_FAILURE;
    }, 60000));
    FileCliProgress progress;
    EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_CONNECT_FAILURE);
    EXPECT_EQ(TimesRequested(m_peer.Log(13, 6112), TABLE_ID), 1u + FILECLI_TABLE_RETRIES);
    unsigned refused = 0, gaveUp = 0, severity;
    while (const wchar_t* line = LogQueueRead(log, &severity)) {
        refused += wcsstr(line, L"corrupt (6)") != nullptr;
        gaveUp += wcsstr(line, L"refused 6 times") != nullptr;
    }
    LogQueueClose(log);
    EXPECT_EQ(refused, 1u + FILECLI_TABLE_RETRIES);
    EXPECT_EQ(gaveUp, 1u);
    // A later server is not asked for the table again.
    FcSrvDropCurrent();
    ASSERT_TRUE(FcTestWait([&] {
        FcSrvSetClockOffset(offset += 11000);
        return FcSrvGetState() == FILECLI_STATE_CONNECTED;
    }));
    FcSrvTickNow();
    EXPECT_EQ(TimesRequested(m_peer.Log(13, 6112), TABLE_ID), 1u + FILECLI_TABLE_RETRIES);
    EXPECT_EQ(FileCliGetTaskState(seq), FILECLI_STATE_CONNECT_FAILURE);
    FileCliSetTableRetryPause(0);
}

}  // namespace fcnet_test
