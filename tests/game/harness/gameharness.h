// The game-module tests' stand-ins, on top of the agent tests' (agentharness.h):
// the server's messages of every client module through the game protocol's
// codec, one ordered record of what the modules under test asked of the
// agent view and of the modules built on them (mission, party, items), and a
// frame that records every UI message by name.
//
// A test of another client module adds its links recorder and its UI
// message rows here, so every game test reads one record in one form:
//     "av SetProfessions 12 3 5", "party add 7 12", "ui HenchmanAdded 12".
#pragma once

#include "agentharness.h"

#include "vx/char/cli/chclilinks.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pyclilinks.h"

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace game {

// A message in the codec's struct form, field by field as the catalogue
// lists them: every scalar a u32, a text in its room of units (terminated),
// a counted array as its count and its room.
class MsgBuilder {
public:
    explicit MsgBuilder(uint32_t msgId) { U32(msgId); }
    MsgBuilder& U32(uint32_t value);
    MsgBuilder& F32(float value);
    MsgBuilder& Text(const wchar_t* text, unsigned room);
    MsgBuilder& Array(const std::vector<uint32_t>& values, unsigned room);
    const void* Data() const { return bytes.data(); }
    uint32_t    Bytes() const { return (uint32_t)bytes.size(); }
    std::vector<uint8_t> bytes;
};

// The character module's server messages, as the server sends them.
namespace charmsg {
inline MsgBuilder AgentRemove(uint32_t agent) { return std::move(MsgBuilder(61).U32(agent)); }
inline MsgBuilder MonsterClass(uint32_t index, const uint32_t (&values)[5], uint32_t byte1, uint32_t byte2,
                               const wchar_t* name) {
    MsgBuilder m(85);
    m.U32(index);
    for (uint32_t v : values)
        m.U32(v);
    m.U32(byte1).U32(byte2).Text(name, 8);
    return m;
}
inline MsgBuilder MonsterComposite(uint32_t index, const std::vector<uint32_t>& ids) {
    return std::move(MsgBuilder(86).U32(index).Array(ids, 8));
}
inline MsgBuilder PlayerName(uint32_t player, const wchar_t* name) {
    return std::move(MsgBuilder(87).U32(player).Text(name, 32));
}
inline MsgBuilder PlayerCharacter(uint32_t player, uint32_t agent, uint32_t appearance, uint32_t secondary,
                                  uint32_t flags, const wchar_t* name) {
    return std::move(MsgBuilder(88).U32(player).U32(agent).U32(appearance).U32(secondary).U32(flags).U32(0).Text(name, 32));
}
inline MsgBuilder PlayerRemove(uint32_t player) { return std::move(MsgBuilder(89).U32(player)); }
inline MsgBuilder ClientFlags(uint32_t flags) { return std::move(MsgBuilder(90).U32(flags)); }
inline MsgBuilder HenchmanAdd(uint32_t agent) { return std::move(MsgBuilder(112).U32(agent)); }
inline MsgBuilder AgentScale(uint32_t agent, uint32_t scale) { return std::move(MsgBuilder(153).U32(agent).U32(scale)); }
inline MsgBuilder AgentName(uint32_t agent, const wchar_t* name) {
    return std::move(MsgBuilder(154).U32(agent).Text(name, 32));
}
inline MsgBuilder DisplayAdd(uint32_t agent, uint32_t token, uint32_t classWord) {
    return std::move(MsgBuilder(169).U32(agent).U32(token).U32(classWord));
}
inline MsgBuilder ClassOverride(uint32_t agent, uint32_t monsterClass) {
    return std::move(MsgBuilder(173).U32(agent).U32(monsterClass));
}
inline MsgBuilder ControlledName(const wchar_t* name) { return std::move(MsgBuilder(174).Text(name, 32)); }
inline MsgBuilder Watched(uint32_t player, uint32_t watched) { return std::move(MsgBuilder(176).U32(player).U32(watched)); }
inline MsgBuilder TeamToken(uint32_t token) { return std::move(MsgBuilder(241).U32(token)); }
inline MsgBuilder DisplayTitle(uint32_t player, uint32_t title) {
    return std::move(MsgBuilder(243).U32(player).U32(title));
}
inline MsgBuilder AgentForget(uint32_t agent) { return std::move(MsgBuilder(247).U32(agent)); }

// The world state's, skills', attributes' and professions' messages.
inline MsgBuilder Words(uint32_t msgId, std::initializer_list<uint32_t> words) {
    MsgBuilder m(msgId);
    for (uint32_t w : words)
        m.U32(w);
    return m;
}
inline MsgBuilder QuestAdd(uint32_t id, float x, float y, uint32_t mapId, uint32_t flags, const wchar_t* name,
                           uint32_t detail = 0) {
    return std::move(MsgBuilder(72).U32(id).F32(x).F32(y).U32(0).U32(mapId).U32(flags).Text(name, 8).Text(L"", 8)
                         .Text(L"", 8).U32(detail));
}
inline MsgBuilder QuestAddUnplaced(uint32_t id, uint32_t flags, const wchar_t* name) {
    return std::move(MsgBuilder(79).U32(id).U32(flags).Text(name, 8).Text(L"", 8).Text(L"", 8).U32(0));
}
// 76 marker, 80 move, 82 activate.
inline MsgBuilder QuestPosition(uint32_t msgId, uint32_t id, float x, float y, uint32_t mapId) {
    return std::move(MsgBuilder(msgId).U32(id).F32(x).F32(y).U32(0).U32(mapId));
}
inline MsgBuilder QuestDescription(uint32_t id, const wchar_t* description, const wchar_t* objectives) {
    return std::move(MsgBuilder(75).U32(id).Text(description, 128).Text(objectives, 128));
}
// 83 objectives text, 150 medal notice, 188 objective text.
inline MsgBuilder IdText(uint32_t msgId, uint32_t id, const wchar_t* text) {
    return std::move(MsgBuilder(msgId).U32(id).Text(text, 128));
}
inline MsgBuilder ObjectiveAdd(uint32_t id, uint32_t state, const wchar_t* text) {
    return std::move(MsgBuilder(186).U32(id).U32(state).Text(text, 128));
}
inline MsgBuilder Marker(uint32_t id, float x, float y, uint32_t v1, uint32_t v2, uint32_t v3, const wchar_t* name) {
    return std::move(MsgBuilder(140).U32(id).F32(x).F32(y).U32(0).U32(v1).U32(v2).U32(v3).Text(name, 8));
}
inline MsgBuilder TitleSet(uint32_t title, const std::vector<uint32_t>& values, const wchar_t* name,
                           const wchar_t* description) {
    MsgBuilder m(245);
    m.U32(title);
    for (unsigned i = 0; i < 8; ++i)
        m.U32(i < values.size() ? values[i] : 0);
    return std::move(m.Text(name, 8).Text(description, 8));
}
// 92 coded text A, 127 coded text B.
inline MsgBuilder Piece(uint32_t msgId, const wchar_t* piece) { return std::move(MsgBuilder(msgId).Text(piece, 122)); }
inline MsgBuilder ChatNamed(uint32_t channel, const wchar_t* name) {
    return std::move(MsgBuilder(95).U32(channel).Text(name, 32).Text(L"", 6));
}
inline MsgBuilder Hint(uint32_t hintId, const wchar_t* text, uint32_t seconds) {
    return std::move(MsgBuilder(121).U32(hintId).Text(text, 8).U32(seconds).U32(0).U32(0));
}
inline MsgBuilder AccountName(const wchar_t* name) {
    return std::move(MsgBuilder(48).Text(name, 32).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6));
}
inline MsgBuilder AttribConfirm(uint32_t agent, uint32_t sequence) { return Words(54, { agent, sequence }); }
inline MsgBuilder AttribCreate(uint32_t agent, uint32_t free, uint32_t total) { return Words(55, { agent, free, total }); }
inline MsgBuilder AttribPointsFree(uint32_t agent, uint32_t points) { return Words(56, { agent, points }); }
inline MsgBuilder AttribPointsTotal(uint32_t agent, uint32_t points) { return Words(57, { agent, points }); }
inline MsgBuilder AttribAll(uint32_t agent, const std::vector<uint32_t>& values) {
    return std::move(MsgBuilder(58).U32(agent).Array(values, 48));
}
inline MsgBuilder AttribSet(uint32_t agent, uint32_t attrib, uint32_t base, uint32_t value) {
    return Words(59, { agent, attrib, base, value });
}
inline MsgBuilder HotKeyDisabled(uint32_t agent, uint32_t hotKey, uint32_t flag) { return Words(99, { agent, hotKey, flag }); }
inline MsgBuilder HotKeyDisabledMask(uint32_t agent, uint32_t mask) { return Words(100, { agent, mask }); }
inline MsgBuilder SkillActive(uint32_t agent, uint32_t skill, uint32_t copy) { return Words(103, { agent, skill, copy }); }
inline MsgBuilder SkillActiveClear(uint32_t agent) { return Words(104, { agent }); }
inline MsgBuilder ProfessionBits(uint32_t agent, uint32_t bits) { return Words(181, { agent, bits }); }
inline MsgBuilder Professions(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag = 0) {
    return Words(182, { agent, primary, secondary, flag });
}
inline MsgBuilder AdrenalineGain(uint32_t agent, uint32_t amount) { return Words(206, { agent, amount }); }
inline MsgBuilder AdrenalineReset(uint32_t agent) { return Words(207, { agent }); }
inline MsgBuilder AdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
    return Words(208, { agent, skill, copy, value });
}
inline MsgBuilder AdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy) { return Words(209, { agent, skill, copy }); }
inline MsgBuilder SkillBits2(const std::vector<uint32_t>& words) { return std::move(MsgBuilder(210).Array(words, 128)); }
inline MsgBuilder SkillReplace(uint32_t target, uint32_t source, uint32_t copy) { return Words(213, { target, source, copy }); }
inline MsgBuilder HotKeySet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    return Words(216, { agent, hotKey, skill, copy });
}
inline MsgBuilder SkillbarSync(uint32_t agent, const std::vector<uint32_t>& skills, const std::vector<uint32_t>& copies,
                               bool create) {
    return std::move(MsgBuilder(217).U32(agent).Array(skills, 8).Array(copies, 8).U32(create));
}
inline MsgBuilder LearnedBits(const std::vector<uint32_t>& words) { return std::move(MsgBuilder(218).Array(words, 128)); }
inline MsgBuilder SkillAdd(uint32_t skill, uint32_t copies) { return Words(219, { skill, copies }); }
inline MsgBuilder SkillSetCount(uint32_t skill, uint32_t count) { return Words(220, { skill, count }); }
inline MsgBuilder SkillRemove(uint32_t skill) { return Words(221, { skill }); }
inline MsgBuilder PendingRelease(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t msgId = 225) {
    return Words(msgId, { agent, skill, copy });
}
inline MsgBuilder PendingAdd(uint32_t agent, uint32_t skill, uint32_t copy) { return Words(227, { agent, skill, copy }); }
inline MsgBuilder RechargeStart(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    return Words(228, { agent, skill, copy, seconds });
}
inline MsgBuilder RechargeEnd(uint32_t agent, uint32_t skill, uint32_t copy) { return Words(229, { agent, skill, copy }); }
inline MsgBuilder RechargeDisable(uint32_t agent, uint32_t skill, uint32_t copy) { return Words(230, { agent, skill, copy }); }
inline MsgBuilder RechargeTimed(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total, float left) {
    return std::move(Words(231, { agent, skill, copy, total }).F32(left));
}
}  // namespace charmsg

// The guild client's messages.
namespace guildmsg {
// A GUID in the struct form: 16 bytes, the first one `n`.
inline MsgBuilder& GuidWords(MsgBuilder& m, uint32_t n) { return m.U32(n).U32(0).U32(0).U32(0); }
inline MsgBuilder& Tabard(MsgBuilder& m, uint32_t first) {
    for (uint32_t i = 0; i < 7; ++i)
        m.U32(first + i);
    return m;
}
inline MsgBuilder ShortRecord(uint32_t guild, uint32_t guid, const wchar_t* name, uint32_t status, uint32_t faction,
                              uint32_t points, uint32_t flags = 0) {
    MsgBuilder m(287);
    GuidWords(m.U32(guild), guid).Text(name, 32).Text(L"VX", 6).U32(status);
    Tabard(m, 10);
    return std::move(m.U32(faction).U32(points).U32(flags));
}
inline MsgBuilder Invite(uint32_t guid, const wchar_t* guildName, uint32_t kind) {
    MsgBuilder m(290);
    return std::move(GuidWords(m, guid).Text(guildName, 32).Text(L"GT", 6).Text(L"Orrin", 20).U32(1).U32(2).U32(kind));
}
}  // namespace guildmsg

// What happened, in order.
class Record {
public:
    void Add(const std::string& event) { events.push_back(event); }
    // The events since the last call.
    std::vector<std::string> Take();
    // The same, keeping those that begin with prefix.
    std::vector<std::string> Take(const std::string& prefix);
    std::vector<std::string> events;
};

// The character client's links to the agent view and the later modules:
// every call is recorded, the mission and item answers are settable.
class FakeLinks {
public:
    explicit FakeLinks(Record* record);
    ~FakeLinks();

    uint32_t playerId = 0;                                  // the mission client's player
    uint32_t mapKind = MISSION_MAPS;                        // no map
    std::map<uint32_t, std::vector<uint32_t>> teamParties;  // team token -> parties
    std::map<uint32_t, uint32_t> itemTypes;                 // item id -> type

    // While set, procedures handed to "after the triggers" wait for
    // RunTriggers, as they do while the agent view has visual triggers queued.
    bool triggersPending = false;
    void RunTriggers();

    std::vector<std::wstring> ignored;           // the friend list's ignored names
    std::map<uint32_t, uint32_t> unlockedSkills;  // skill id -> unlocked
    std::wstring lastChat;                        // the coded text of the last "chat" event
    // Model preloads are recorded as "model preload <file id>".
    // 3D sounds: handles 1, 2, ... as they start; the ones still playing.
    std::set<uintptr_t> playingSounds;
    unsigned soundsStarted = 0;
    unsigned soundsReleased = 0;
    std::set<uint32_t> partyPlayers;         // party members by player id
    std::set<uint32_t> partyAgents;          // and by agent
    std::map<uint32_t, uint32_t> petOwners;  // pet agent -> owner agent
    std::map<uint32_t, uint32_t> itemQuantities;
    // The player's inventory (0: none), its equipment by position and the
    // item records the item client knows.
    uint32_t playerInventory = 0;
    std::map<uint32_t, uint32_t> equipped;  // position -> item id
    std::map<uint32_t, ItemData> items;     // item id -> record
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> skillbar;  // hot key -> skill, copy
    std::map<uint32_t, uint32_t> recharge;                       // hot key -> remaining
    // The character agents' views ("av CharCreate", "av FocusAgent", ...)
    // are recorded while this is set; the manual selection, the views'
    // status flags, the composite summary word and the map's rectangle.
    bool     recordViews = false;
    AgentId  manualSelection = 0;
    uint32_t viewFlags = 0;
    uint32_t summary = 0;
    MapRect  mapRect = { 0, 0, 10000, 10000 };
    bool     hasMap = true;

private:
    void View(const std::string& event);
    static FakeLinks* s_current;
    Record*                 m_record;
    std::vector<void (*)()> m_queued;
    CharCliLinks            m_links;
    const CharCliLinks*     m_previous;
};

// The party and guild clients' links: refreshes and tournament updates are
// recorded ("av refresh 12", "av refresh all", "tourn update"); sends and
// printed lines go through the character client's links (FakeLinks), so
// they read "send ..." and "chat 10" there.
class FakeSocialLinks {
public:
    explicit FakeSocialLinks(Record* record);
    ~FakeSocialLinks();

    std::map<uint32_t, uint32_t> tournaments;  // tournament id -> PARTY_TOURN_*
    std::map<uint32_t, AgentId>  playerAgents;  // player id -> agent
    uint32_t mapId = 877;
    std::wstring characterName;  // the mission client's

private:
    static FakeSocialLinks* s_current;
    Record*              m_record;
    PartyCliLinks        m_party;
    const PartyCliLinks* m_previousParty;
    GuildCliLinks        m_guild;
    const GuildCliLinks* m_previousGuild;
};

// A frame under the root subscribed to every UI message the table below
// names, recording each as "ui <name> <payload>".
struct UiMsgRow {
    uint32_t    msgId;
    std::string name;
    std::string (*describe)(const void* payload);
};
const std::vector<UiMsgRow>& UiMsgRows();
std::string DescribeUiMsg(uint32_t msgId, const void* payload);

class UiRecorder {
public:
    explicit UiRecorder(Record* record);
    ~UiRecorder();

private:
    static int32_t Proc(const FrameMsgHdr* hdr, const void* payload, void* reply);
    static UiRecorder* s_current;
    Record*  m_record;
    FrameId  m_frame;
};

// A property context of its own (fresh module contexts), the agent world
// 0..10000 square over the fake map, the server's script, the root frame
// and the record.  Agent definition 1 is the character client's own; the
// others are the agent tests' recording client.
class GameTest : public TestContextClock {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Log();

    void Send(const MsgBuilder& msg) { server->Deliver(msg.Data(), msg.Bytes()); }
    // A message the client must refuse: the log names `logged`, no event is
    // recorded (the clock then passes the log's repeat filter).
    void SendRefused(const MsgBuilder& msg, const char* logged);
    // An agent of definition 1 whose creation parameter is `classWord`.
    void CreateCharacter(AgentId agent, uint32_t classWord, float x = 100, float y = 100);
    // The server's control flags of an agent (agent message 34): bit 0 makes
    // it the controlled character, bit 1 starts reporting.
    void MakeControlled(AgentId agent, uint32_t flags = 1);

    Record           record;
    agt::FakeMap     map;
    agt::FakeClient  client;
    agt::Scripter*   server = nullptr;
    FakeLinks*       links = nullptr;
    UiRecorder*      ui = nullptr;
    LogQueueReader*  m_log = nullptr;
};

// An agent view operation of the character client as the record shows it:
// "av <kind> <agent> <the kind's arguments>".
std::string DescribeAvOp(const struct CharAvOp& op);

// A coded string showing `literal` as plain text, as servers send names.
std::wstring Coded(const wchar_t* literal);

// A UTF-16 text as narrow characters (test output only).
std::string Narrow(const wchar_t* text);

// A coded string as a tree of text ids: "2436(c1=2372,n1=5)", parameters
// n (number), s (literal, quoted) and c (nested), segments joined by " + ";
// "" for null.
std::string CodedTree(const wchar_t* coded);

}  // namespace game
