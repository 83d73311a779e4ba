#include "gameharness.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/item/itemtype.h"
#include "vx/ui/uimsg.h"

#include "base/rtl/log.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"

#include <string.h>

namespace game {

std::vector<std::string> Record::Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
}

std::wstring Coded(const wchar_t* literal) {
    return TextEncodeParams(2729, TEXT_PARAM_STR1, literal, 0);
}

std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text)
        s += *text < 0x80 ? (char)*text : '?';
    return s;
}

namespace {

std::string Words(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
        s += " " + std::to_string(w);
    return s;
}

}  // namespace

// ---- Messages ------------------------------------------------------------------

MsgBuilder& MsgBuilder::U32(uint32_t value) {
    const uint8_t* p = (const uint8_t*)&value;
    bytes.insert(bytes.end(), p, p + 4);
    return *this;
}

MsgBuilder& MsgBuilder::F32(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return U32(word);
}

MsgBuilder& MsgBuilder::Text(const wchar_t* text, unsigned room) {
    std::vector<uint16_t> units(room, 0);
    for (unsigned i = 0; text && text[i] && i + 1 < room; ++i)
        units[i] = (uint16_t)text[i];
    const uint8_t* p = (const uint8_t*)units.data();
    bytes.insert(bytes.end(), p, p + room * 2);
    return *this;
}

MsgBuilder& MsgBuilder::Array(const std::vector<uint32_t>& values, unsigned room) {
    U32((uint32_t)values.size());
    for (unsigned i = 0; i < room; ++i)
        U32(i < values.size() ? values[i] : 0);
    return *this;
}

// ---- Links ---------------------------------------------------------------------

FakeLinks* FakeLinks::s_current;

FakeLinks::FakeLinks(Record* record) : m_record(record) {
    s_current = this;
    m_links.avCharSetProfessions = [](AgentId agent, uint32_t primary, uint32_t secondary) {
        s_current->m_record->Add("av SetProfessions" + Words({ agent, primary, secondary }));
    };
    m_links.avCharSetClassOverride = [](AgentId agent, uint32_t classWord) {
        s_current->m_record->Add("av SetClassOverride" + Words({ agent, classWord }));
    };
    m_links.avCharClearClassOverride = [](AgentId agent) {
        s_current->m_record->Add("av ClearClassOverride" + Words({ agent }));
    };
    m_links.avCharForget = [](AgentId agent) { s_current->m_record->Add("av Forget" + Words({ agent })); };
    m_links.avCallAfterTriggers = [](void (*proc)()) {
        if (s_current->triggersPending)
            s_current->m_queued.push_back(proc);
        else
            proc();
    };
    m_links.missionGetPlayerId = []() { return s_current->playerId; };
    m_links.missionGetMap = []() { return s_current->mapKind; };
    m_links.missionTeamGetPartyId = [](uint32_t token, unsigned n) -> uint32_t {
        auto it = s_current->teamParties.find(token);
        return it != s_current->teamParties.end() && n < it->second.size() ? it->second[n] : 0;
    };
    m_links.partyMinionAdd = [](uint32_t party, AgentId agent) {
        s_current->m_record->Add("party add" + Words({ party, agent }));
    };
    m_links.partyMinionRemove = [](uint32_t party, AgentId agent) {
        s_current->m_record->Add("party remove" + Words({ party, agent }));
    };
    m_links.itemGetType = [](uint32_t item) -> uint32_t {
        auto it = s_current->itemTypes.find(item);
        return it != s_current->itemTypes.end() ? it->second : ITEM_TYPES;
    };
    m_previous = CharCliLinksSet(&m_links);
}

FakeLinks::~FakeLinks() {
    CharCliLinksSet(m_previous);
    s_current = nullptr;
}

void FakeLinks::RunTriggers() {
    std::vector<void (*)()> queued;
    queued.swap(m_queued);
    for (auto proc : queued)
        proc();
}

// ---- UI messages ----------------------------------------------------------------------

namespace {

std::string AgentPayload(const void* p) { return Words({ ((const UiMsgAgent*)p)->agent }); }

std::string AgentNamePayload(const void* p) {
    const UiMsgAgentName* m = (const UiMsgAgentName*)p;
    return Words({ m->agent }) + (m->codedName && *m->codedName ? " name" : " no name");
}

std::string IdPayload(const void* p) { return Words({ UiMsgPayloadId(p) }); }

std::string TitlePayload(const void* p) {
    const UiMsgPlayerTitle* m = (const UiMsgPlayerTitle*)p;
    return Words({ m->playerId, m->title });
}

}  // namespace

const std::vector<UiMsgRow>& UiMsgRows() {
    static const std::vector<UiMsgRow> rows = {
        { UI_MSG_AGENT_NAME_CHANGED, "AgentNameChanged", AgentNamePayload },
        { UI_MSG_HENCHMAN_ADDED, "HenchmanAdded", AgentPayload },
        { UI_MSG_HENCHMAN_REMOVED, "HenchmanRemoved", AgentPayload },
        { UI_MSG_OBSERVER_LINK_CHANGED, "ObserverLinkChanged", IdPayload },
        { UI_MSG_PLAYER_TITLE_CHANGED, "PlayerTitleChanged", TitlePayload },
    };
    return rows;
}

std::string DescribeUiMsg(uint32_t msgId, const void* payload) {
    for (const UiMsgRow& row : UiMsgRows()) {
        if (row.msgId == msgId)
            return std::string("ui ") + row.name + row.describe(payload);
    }
    char text[32];
    snprintf(text, sizeof(text), "ui 0x%08X", msgId);
    return text;
}

UiRecorder* UiRecorder::s_current;

UiRecorder::UiRecorder(Record* record) : m_record(record) {
    s_current = this;
    m_frame = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    for (const UiMsgRow& row : UiMsgRows())
        FrameMsgSubscribe(m_frame, row.msgId);
}

UiRecorder::~UiRecorder() {
    FrameDestroy(m_frame);
    s_current = nullptr;
}

int32_t UiRecorder::Proc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (!s_current || hdr->msgId < UI_MSG_BASE)
        return 0;
    s_current->m_record->Add(DescribeUiMsg(hdr->msgId, payload));
    return 1;
}

// ---- The fixture ----------------------------------------------------------------------

void GameTest::SetUp() {
    TestContextClock::SetUp();
    m_log = LogQueueOpen(0);
    client.Register(2, 5);
    AgentSetWorldRect(MapRect{ 0, 0, 10000, 10000 });
    FrameRootCreate();
    server = new agt::Scripter();
    CharCliMsgRegister();
    links = new FakeLinks(&record);
    ui = new UiRecorder(&record);
}

void GameTest::TearDown() {
    AgentClearAll(true);
    delete ui;
    delete links;
    CharCliMsgUnregister();
    delete server;
    FrameRootDestroy();
    FrameReleaseIds();
    LogQueueClose(m_log);
    TestContextClock::TearDown();
}

std::string GameTest::Log() { return TestDrainLog(m_log); }

void GameTest::CreateCharacter(AgentId agent, uint32_t classWord, float x, float y) {
    AgentMsgCreate m = agt::Scripter::Standing(agent, x, y);
    m.createData = classWord;
    server->Create(m);
}

}  // namespace game
