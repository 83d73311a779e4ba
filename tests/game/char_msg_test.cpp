// The character protocol's tables in the program: the messages the handlers
// hand on to the agent view and the party client, and the senders without a
// game connection.  Every message with random values, both ways over a real
// connection, is tests/netpeer/test_charmsg.py's.
#include "gameharness.h"

#include "tests/model/cpswriter.h"

#include "../grcore/ddirecorder.h"
#include "../model/mdlwriter.h"

#include "vx/agentview/avapi.h"
#include "vx/agentview/avobject.h"
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlfile.h"
#include "net/msg/msgcatalog.h"

using namespace game;
using namespace game::charmsg;

namespace {

using Events = std::vector<std::string>;

class CharMsgTest : public GameTest {};

// Every sender once, with what the request operations could pass.
void SendEveryMessage() {
    const uint32_t words[20] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
    const MapPoint point = { 1, 2, 0, nullptr };
    const CharMsgTradeList list = { 2, words, words };
    CharMsgSend12(1, 2, 3);
    CharMsgSend13(1, 2, 3);
    CharMsgSend14(1, 20, words, words);
    CharMsgSend15(1);
    CharMsgSend16(1);
    CharMsgSend17();
    CharMsgSend18(1, 0);
    CharMsgSend19(1, 2);
    CharMsgSend20(1, 2);
    CharMsgSend21(1);
    CharMsgSend23(1, 2);
    CharMsgSend24(1, point);
    CharMsgSend25(point);
    CharMsgSend26(1, 2, 3, 4);
    CharMsgSend27(1, 2, 3);
    CharMsgSend28(1);
    CharMsgSend29(1);
    CharMsgSend30(1);
    CharMsgSend31(1, 2);
    CharMsgSend32(1, 2);
    CharMsgSend33(1, 2);
    CharMsgSend34(1, 2);
    CharMsgSend35(1, 2, 3);
    CharMsgSend36(1, 2);
    CharMsgSend37(1, 2, 3, 4);
    CharMsgSend38();
    CharMsgSend39(1);
    CharMsgSend41(1, 16, words);
    CharMsgSend42(1, 2);
    CharMsgSend44();
    CharMsgSend45(1);
    CharMsgSend46(1);
    CharMsgSend47(1, 2);
    CharMsgSend48(1);
    CharMsgSend49(1);
    CharMsgSend50(1, 2, 4, words);
    CharMsgSend51(1, 2, 3);
    CharMsgSend52(1, L"Name", nullptr);
    CharMsgSend54(1, CharTabard{});
    CharMsgSend55(1, 2);
    CharMsgSend57(1);
    CharMsgSend58(1);
    CharMsgSend59(point, 1, 0, 2);
    CharMsgSend60(point);
    CharMsgSend61(1, 2);
    CharMsgSend62(1, 0.5f);
    CharMsgSend63(1, 2);
    CharMsgSend64(1);
    CharMsgSend65(1);
    CharMsgSend66(1);
    CharMsgSend67(256, words);
    CharMsgSend68(1, 2, 3, 4);
    CharMsgSend69(point);
    CharMsgSend70(point);
    CharMsgSend71(1);
    CharMsgSend72(1, 2, list, 3, list);
    CharMsgSend73(1);
    CharMsgSend74(1, 1, 2, list, 3, list);
    CharMsgSend75(1, 2, list, 3, list);
    CharMsgSend76(1, nullptr);
    CharMsgSend77(1, 2, 3);
    CharMsgSend78(1, 2, 3, 4);
    CharMsgSend79(1, 2);
    CharMsgSend80(1, 2);
    CharMsgSend81(1);
    CharMsgSend83(1);
    CharMsgSend84(1, 2);
    CharMsgSend85(1, 2);
    CharMsgSend86(1);
    CharMsgSend87();
    CharMsgSend88();
    CharMsgSend89(1);
    CharMsgSend90(1, 2, 3, 4);
    CharMsgSend91(1, 10, words);
    CharMsgSend92(1, 2, 3, 4, 5);
    CharMsgSend93(1, 2, 3, 4);
    CharMsgSend94(1, 2);
    CharMsgSend190(L"Name", 1);
    CharMsgSend191(1, 2);
}

}  // namespace

// The agent view's mannequin composites, recorded: "create <appearance>",
// "part <composite id> <colour> <material>", "files <ids>".
namespace char_msg_mannequin {

Record* g_record = nullptr;
int     g_open = 0;
int     g_token;

std::string Join(const char* head, const uint32_t* values, uint32_t count) {
    std::string s = head;
    for (uint32_t i = 0; i < count; ++i)
        s += " " + std::to_string(values[i]);
    return s;
}
MsgBuilder Look(uint32_t index, const uint32_t (&words)[7], const uint32_t (&shorts)[5], const uint32_t (&bytes)[5]) {
    MsgBuilder m(134);
    m.U32(index);
    for (const uint32_t* part : { words, shorts, bytes })
        for (unsigned i = 0; i < (part == words ? 7u : 5u); ++i)
            m.U32(part[i]);
    return m;
}
void* Create(const void* summary, const Vec3&, HModel* model) {
    const CpsSummary* look = static_cast<const CpsSummary*>(summary);
    g_record->Add("create " + std::to_string(look->appearance));
    *model = nullptr;
    ++g_open;
    return &g_token;
}
void SetItem(void*, uint32_t item, uint32_t dye, uint32_t material) {
    const uint32_t values[3] = { item, dye, material };
    g_record->Add(Join("part", values, 3));
}
void Close(void*) { --g_open; }
void RequestFiles(uint32_t count, const uint32_t* items) { g_record->Add(Join("files", items, count)); }

}  // namespace char_msg_mannequin

// The tables hold the catalogue's definitions (the compiler checked the
// struct sizes); the table's ids are what the codec dispatches.
TEST_F(CharMsgTest, TablesCoverTheCatalogue) {
    const MsgCatalogModule* module = MsgCatalogGetModule(MSG_MODULE_CHAR);
    unsigned count = 0;
    const CharMsgRecvEntry* recv = CharMsgRecvTable(&count);
    ASSERT_EQ(count, module->recvCount);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(recv[i].msgId, module->recv[i].cmds[0]);
        EXPECT_EQ(recv[i].structBytes, module->recv[i].structBytes) << recv[i].msgId;
        EXPECT_TRUE(recv[i].handler) << recv[i].msgId;
    }
    const CharMsgSendEntry* send = CharMsgSendTable(&count);
    ASSERT_EQ(count, module->sendCount);
    std::vector<uint32_t> never;
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(send[i].msgId, module->send[i].cmds[0]);
        EXPECT_EQ(send[i].structBytes, module->send[i].structBytes) << send[i].msgId;
        if (!send[i].sent)
            never.push_back(send[i].msgId);
    }
    EXPECT_EQ(never, (std::vector<uint32_t>{ 22, 40, 53, 56, 82, 95, 96 }));
}

// The messages of the agent view's mannequins, pointer actions and the
// observer's manual selection and of the party client go to their links with
// the fields.
TEST_F(CharMsgTest, HandedOnMessagesReachTheirLinks) {
    links->recordViews = true;
    Send(Words(52, { 3, 40 }));
    MsgBuilder look(134);
    look.U32(2);
    for (uint32_t i = 0; i < 17; ++i)
        look.U32(100 + i);
    Send(look);
    Send(Words(135, { 2 }));
    Send(MsgBuilder(136).U32(2).F32(1).F32(2).F32(3).F32(0).F32(1));
    Send(MsgBuilder(160).F32(5).F32(6).U32(1).U32(41).U32(7).U32(8).U32(9));
    Send(Words(171, { 42, 1 }));
    Send(Words(171, { 43, 0 }));
    Send(Words(172, { 9, 1 }));
    // The observer follows 42 and selects it, follows 43 alone, then marker 9
    // with the selection cleared.
    EXPECT_EQ(record.Take(), (Events{ "party called 3 40", "av MannequinLook 2 100", "av MannequinClear 2",
                                      "av MannequinPlace 2", "av PointerAction 41", "av FocusAgent 42",
                                      "av SelectManual 42", "av FocusAgent 43", "av FocusMarker 9",
                                      "av SelectManual 0" }));
}

// Without a game connection the program's link drops every client message;
// a mannequin the agent view does not keep is ignored, never asserted.
TEST_F(CharMsgTest, WithoutAConnectionNothingIsSent) {
    CharCliLinks program = LinksGet<CharCliLinks>();
    program.gameSend = LinksProgram<CharCliLinks>().gameSend;
    program.avMannequinClear = LinksProgram<CharCliLinks>().avMannequinClear;
    program.avMannequinSetPlacement = LinksProgram<CharCliLinks>().avMannequinSetPlacement;
    const CharCliLinks* previous = LinksSet<CharCliLinks>(&program);
    SendEveryMessage();
    Send(Words(135, { 200 }));
    Send(MsgBuilder(136).U32(255).F32(1).F32(2).F32(3).F32(0).F32(1));
    LinksSet<CharCliLinks>(previous);
    EXPECT_EQ(record.Take(), Events{});
}

// Message 134 through the program's link to the agent view: its words are
// a character summary (appearance, count, five composite ids) with the
// parts' colours and material bytes after it.  Indexes beyond the 64
// mannequins and counts beyond the five parts are refused with a log line;
// a part without a composite id is left out.
TEST_F(CharMsgTest, MannequinLooksReachTheAgentViewsMannequins) {
    namespace mq = char_msg_mannequin;
    mq::g_record = &record;
    mq::g_open = 0;
    IAgentView::AvObjectOps ops = {};
    ops.compositeCreate = mq::Create;
    ops.compositeSetItem = mq::SetItem;
    ops.compositeClose = mq::Close;
    ops.requestItemFiles = mq::RequestFiles;
    LinksSet<IAgentView::AvObjectOps>(&ops);
    CharCliLinks program = LinksGet<CharCliLinks>();
    program.avMannequinSetLook = LinksProgram<CharCliLinks>().avMannequinSetLook;
    const CharCliLinks* previous = LinksSet<CharCliLinks>(&program);

    const struct {
        const char* name;
        uint32_t    index;
        uint32_t    words[7];
        uint32_t    shorts[5];
        uint32_t    bytes[5];
        Events      expected;
        const char* logged;  // a refusal's log line, or null
    } cases[] = {
        { "five parts", 0, { 0x12345678, 5, 600, 601, 602, 603, 604 }, { 1, 2, 3, 0xFFFF, 5 }, { 43, 0, 7, 8, 255 },
          { "create 305419896", "part 600 1 43", "part 601 2 0", "part 602 3 7", "part 603 65535 8",
            "part 604 5 255", "files 600 601 602 603 604" },
          nullptr },
        { "only the counted parts", 63, { 7, 2, 600, 601, 602, 603, 604 }, { 1, 2, 3, 4, 5 }, { 9, 9, 9, 9, 9 },
          { "create 7", "part 600 1 9", "part 601 2 9", "files 600 601" }, nullptr },
        { "no parts", 1, { 7, 0, 600, 0, 0, 0, 0 }, {}, {}, { "create 7" }, nullptr },
        { "a part without an id", 2, { 7, 3, 600, 0, 602, 0, 0 }, { 1, 2, 3 }, { 4, 5, 6 },
          { "create 7", "part 600 1 4", "part 602 3 6", "files 600 602" }, "part 1 has no composite id" },
        { "six parts", 3, { 7, 6, 600, 601, 602, 603, 604 }, {}, {}, {}, "mannequin 3 with 6 parts refused" },
        { "a count of all ones", 3, { 7, 0xFFFFFFFF, 600, 601, 602, 603, 604 }, {}, {}, {},
          "with 4294967295 parts refused" },
        { "index 64", 64, { 7, 1, 600 }, {}, {}, {}, "mannequin 64 refused (limit 64)" },
        { "index 255", 255, { 7, 1, 600 }, {}, {}, {}, "mannequin 255 refused" },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Log();
        Send(mq::Look(k.index, k.words, k.shorts, k.bytes));
        EXPECT_EQ(record.Take(), k.expected);
        if (k.logged) {
            EXPECT_NE(Log().find(k.logged), std::string::npos) << k.logged;
        }
        TimeAdvance(LOG_REPEAT_MS);
    }
    // A second look on a mannequin closes the first composite; the agent
    // view's stop closes the rest.
    Send(mq::Look(0, { 9 }, {}, {}));
    EXPECT_EQ(record.Take(), Events{ "create 9" });
    EXPECT_EQ(mq::g_open, 4);
    MannequinShutdown();
    EXPECT_EQ(mq::g_open, 0);
    LinksSet<CharCliLinks>(previous);
    LinksSet<IAgentView::AvObjectOps>(nullptr);
}

// Message 160 through the program's link queues an action for the pointer
// view: the point, then the message's agent and value as the two values,
// its count and its byte.  The queue keeps the newest AV_POINTER_ACTIONS.
TEST_F(CharMsgTest, PointerActionsWaitForThePointerView) {
    CharCliLinks program = LinksGet<CharCliLinks>();
    program.avPointerQueueAction = LinksProgram<CharCliLinks>().avPointerQueueAction;
    const CharCliLinks* previous = LinksSet<CharCliLinks>(&program);
    AvPointerClear();

    const AvPointerAction cases[] = {
        { 5.5f, -6.25f, 1, 41, 7, 8, 9 },
        { 0.0f, 0.0f, 0xFFFF, 0, 0xFFFF, 255, 255 },
        { -10000.0f, 10000.0f, 0, 0xFFFFFFFF, 0, 0, 0 },
    };
    for (const AvPointerAction& a : cases)
        Send(MsgBuilder(160).F32(a.x).F32(a.y).U32(a.plane).U32(a.value1).U32(a.value2).U32(a.count).U32(a.byte));
    AvPointerAction taken[AV_POINTER_ACTIONS + 1];
    ASSERT_EQ(AvPointerTakeActions(taken, AV_POINTER_ACTIONS + 1), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].x, cases[i].x);
        EXPECT_EQ(taken[i].y, cases[i].y);
        EXPECT_EQ(taken[i].plane, cases[i].plane);
        EXPECT_EQ(taken[i].value1, cases[i].value1);
        EXPECT_EQ(taken[i].value2, cases[i].value2);
        EXPECT_EQ(taken[i].count, cases[i].count);
        EXPECT_EQ(taken[i].byte, cases[i].byte);
    }
    EXPECT_EQ(AvPointerGetActionCount(), 0u);

    // A larger count than a byte holds is clamped.
    AvPointerQueueAction({ 1, 2, 0, nullptr }, 1, 2, 300, 4);
    ASSERT_EQ(AvPointerTakeActions(taken, 1), 1u);
    EXPECT_EQ(taken[0].count, 255);

    // A server that queues more than anyone takes: the oldest give way, with
    // one log line, and what is left comes out oldest first in pieces.
    Log();
    for (uint32_t i = 0; i < AV_POINTER_ACTIONS + 8; ++i)
        Send(MsgBuilder(160).F32(0).F32(0).U32(0).U32(i).U32(0).U32(1).U32(0));
    EXPECT_EQ(AvPointerGetActionCount(), AV_POINTER_ACTIONS);
    const std::string log = Log();
    const size_t first = log.find("pointer actions not taken");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("pointer actions not taken", first + 1), std::string::npos) << log;
    std::vector<uint32_t> agents;
    for (uint32_t n; (n = AvPointerTakeActions(taken, 10)) != 0;)
        for (uint32_t i = 0; i < n; ++i)
            agents.push_back(taken[i].value1);
    std::vector<uint32_t> expected;
    for (uint32_t i = 8; i < AV_POINTER_ACTIONS + 8; ++i)
        expected.push_back(i);
    EXPECT_EQ(agents, expected);
    EXPECT_EQ(AvPointerTakeActions(nullptr, 10), 0u);
    LinksSet<CharCliLinks>(previous);
}

// The program's own mannequins: composite data of one body (race 0, sex 0)
// and a chest part, a skeleton of the model writer and the recording
// graphics back end.
namespace char_msg_mannequin {

constexpr unsigned PROF = 2;
constexpr uint32_t SKELETON = 0x3000;  // the skeleton's geometry file
constexpr uint32_t GEO = 0x4000;       // + composite id: a part's geometry
constexpr uint32_t CHEST = 600;

class CharMannequinTest : public GameTest {
protected:
    void SetUp() override {
        archive = TestArchiveOpenDefault(L"char-mannequin.dat");
        ASSERT_TRUE(archive);
        GameTest::SetUp();
        recorder = new DdiRecorder;
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(device);
        mdlwriter::Bytes skeleton = mdlwriter::Build(mdlwriter::Model());
        HFile file = FileOpenStream(archive, SKELETON, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, skeleton.data(), (uint32_t)skeleton.size());
        HandleClose(file);

        cpswriter::File data;
        data.races = 1;
        data.records.resize(CHEST + 1);
        auto part = [&](unsigned type, uint32_t id) {
            data.List(0, PROF, type).push_back((uint16_t)id);
            data.records[id] = cpswriter::MakeRecord(type, PROF, { { 0, GEO + id }, { 5, GEO + 0x800 + id } });
        };
        data.records[1] = cpswriter::MakeRecord(1, PROF, { { 0, SKELETON }, { 5, SKELETON } });
        data.List(0, PROF, 1) = { 1 };
        part(11, 100);  // face
        part(13, 300);  // hair
        for (unsigned type = 3; type <= 6; ++type)
            part(type, 500 + type);
        data.records[CHEST] = cpswriter::MakeRecord(15, PROF, { { 0, GEO + CHEST }, { 5, GEO + 0x800 + CHEST } });
        std::vector<uint8_t> bytes = data.Build();
        ASSERT_TRUE(CpsDataParse(bytes.data(), (uint32_t)bytes.size()));
    }
    void TearDown() override {
        MannequinShutdown();
        CpsShutdown();
        CpsDataClear();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
        IMdlFileDeleteAll();
        HandleClose(device);
        delete recorder;
        GameTest::TearDown();
        TestArchiveCloseDefault(archive);
    }

    HArchive     archive = nullptr;
    DdiRecorder* recorder = nullptr;
    HGrDevice    device = nullptr;
};

// Message 134 through the program's links makes the mannequin a player
// composite wearing the part, posed at its placement; clearing it closes
// the composite and the model.
TEST_F(CharMannequinTest, ALookFromTheServerGivesTheMannequinAModel) {
    CharCliLinks program = LinksGet<CharCliLinks>();
    program.avMannequinSetLook = LinksProgram<CharCliLinks>().avMannequinSetLook;
    program.avMannequinClear = LinksProgram<CharCliLinks>().avMannequinClear;
    program.avMannequinSetPlacement = LinksProgram<CharCliLinks>().avMannequinSetPlacement;
    const CharCliLinks* previous = LinksSet<CharCliLinks>(&program);
    uint32_t appearance = CharDataAppearanceReplace(0, 3, PROF);
    Send(MsgBuilder(136).U32(5).F32(100).F32(200).F32(0).F32(0).F32(1));
    Send(Look(5, { appearance, 1, CHEST }, { 0 }, { 0 }));
    HModel model = AvMannequinGetModel(5);
    ASSERT_TRUE(model);
    EXPECT_FLOAT_EQ(ModelGetScale(model), 2.5f);
    EXPECT_EQ(CpsGetCount(), 1u);
    CpsPollPending();
    EXPECT_EQ(CpsGetPendingCount(), 0u);
    TArray<HGrModel> models;
    MannequinDraw(0.0f, &models);
    EXPECT_GT(models.Count(), 0u) << "the mannequin is drawn";
    Send(Words(135, { 5 }));
    EXPECT_FALSE(AvMannequinGetModel(5));
    EXPECT_EQ(CpsGetCount(), 0u);
    LinksSet<CharCliLinks>(previous);
}

}  // namespace char_msg_mannequin
