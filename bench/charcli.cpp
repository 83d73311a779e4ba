// The character client's per-agent records.  Buffs: the sorted buff records
// (agents in a sorted array, each with its buff lists sorted by buff id)
// against std::map keyed the same way, for the server's add and remove
// stream and for a window reading every agent's effects (at once, and record
// by record through the walk).  Goal: no slower than std::map.
// The guild roster at map entry: 500 members (server message 294) decoded
// by the game protocol's codec and applied by the guild client, then 500
// status updates (296, 299, 300, 297) on top; figures per roster and per
// member.
//
// Dispatch: every server message of the character module, decoded from
// 2920-byte reads, with the codec's sink dropping each message against the
// receive table's handlers reading it and calling a spy in place of the
// operations (the spy's flattening of the arguments included): the
// difference is the table's cost per message.
//
// The chat's completion names: a rebuild over 8 whisper partners, a party of
// 8, 100 contacts and the 500-member guild roster above (half of each
// online), when nothing changed (no broadcast) and after a new whisper
// partner; figures per rebuild and per name listed.
#include "benchmsg.h"
#include "benchtime.h"
#include "engine/frame/frameint.h"
#include "vx/chat/ctchatedit.h"
#include "vx/chat/ctsocial.h"
#include "vx/party/cli/pycliapi.h"
#include "base/rtl/prop.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/guild/cli/gucliapi.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr unsigned kBuffsPerAgent = 12;

volatile uintptr_t s_sink;

// Call k toggles buff (k / agents) % kBuffsPerAgent of agent k % agents: the
// first pass over every pair adds, the second removes, and so on.
struct Op {
    AgentId  agent;
    uint32_t buffId;
    bool     add;
};
Op OpOf(unsigned call, unsigned agents) {
    unsigned pairs = agents * kBuffsPerAgent;
    unsigned k = call % (2 * pairs);
    return { 1 + 7 * (k % agents), 100 + 3 * ((k / agents) % kBuffsPerAgent), k < pairs };
}

void Report(const char* what, unsigned agents, double ours, double std) {
    printf("%-30s %5u agents: %7.1f ns, std::map %7.1f ns  (%.2fx)%s\n", what, agents, ours * 1e9, std * 1e9,
           std / ours, ours <= std ? "" : "  SLOWER");
}

void RunBuffs(unsigned agents) {
    double ours = BenchSecondsPerCall([&](unsigned call) {
        Op op = OpOf(call, agents);
        if (op.add)
            BuffTargetAdd(op.agent, 5, 40, 1, op.buffId);
        else
            BuffTargetRemove(op.agent, op.buffId);
    });
    std::map<AgentId, std::map<uint32_t, CharBuffTarget>> model;
    double std = BenchSecondsPerCall([&](unsigned call) {
        Op op = OpOf(call, agents);
        if (op.add)
            model[op.agent].emplace(op.buffId, CharBuffTarget{ 40, 1, op.buffId, 5, 0, 0 });
        else
            model[op.agent].erase(op.buffId);
    });
    Report("buff add / remove", agents, ours, std);
    // The timings end amid a cycle: start the reading from empty tables.
    for (unsigned agent = 0; agent < agents; ++agent)
        CharCliBuffRemoveAgent(1 + 7 * agent);
    model.clear();

    // Every agent with all its buffs, read back in buff id order.
    for (unsigned call = 0; call < agents * kBuffsPerAgent; ++call) {
        Op op = OpOf(call, agents);
        BuffTargetAdd(op.agent, 5, 40, 1, op.buffId);
        model[op.agent].emplace(op.buffId, CharBuffTarget{ 40, 1, op.buffId, 5, 0, 0 });
    }
    // Taken in turns, so that a change of the machine's load falls on both.
    std::vector<double> ratios;
    double each = 0;
    for (int run = 0; run < (BenchQuick() ? 1 : 7); ++run) {
        ours = BenchSecondsPerCall([&](unsigned call) {
            uint32_t sum = 0;
            unsigned count = 0;
            const CharBuffTarget* buffs = CharCliBuffGetTargets(1 + 7 * (call % agents), &count);
            for (unsigned i = 0; i < count; ++i)
                sum += buffs[i].buffId;
            s_sink = sum;
        });
        std = BenchSecondsPerCall([&](unsigned call) {
            uint32_t sum = 0;
            auto it = model.find(1 + 7 * (call % agents));
            if (it != model.end())
                for (const auto& buff : it->second)
                    sum += buff.second.buffId;
            s_sink = sum;
        });
        ratios.push_back(std / ours);
    }
    each = BenchSecondsPerCall([&](unsigned call) {
        uint32_t sum = 0;
        unsigned cursor = 0;
        while (const CharBuffTarget* buff = CharCliBuffEnumTarget(1 + 7 * (call % agents), &cursor))
            sum += buff->buffId;
        s_sink = sum;
    });
    std::sort(ratios.begin(), ratios.end());
    Report("one agent's effects read", agents, ours, std);
    printf("%-30s %5u agents: %.2fx / %.2fx / %.2fx of std::map's speed over %u runs (min / median / max)\n",
           "  the same, run by run", agents, ratios.front(), ratios[ratios.size() / 2], ratios.back(),
           (unsigned)ratios.size());
    printf("%-30s %5u agents: %7.1f ns\n", "  the same record by record", agents, each * 1e9);
    for (unsigned agent = 0; agent < agents; ++agent)
        CharCliBuffRemoveAgent(1 + 7 * agent);
}

// ---- The guild roster ----

constexpr unsigned kRosterMembers = 500;
const int s_peer = 0;

struct Wire {
    MsgChannel*          channel;
    std::vector<uint8_t> bytes;
    static void Collect(MsgWriter* w) {
        std::vector<uint8_t>* out = (std::vector<uint8_t>*)w->param;
        out->insert(out->end(), w->buf, w->buf + w->used);
        w->used = 0;
    }
    void Add(const std::vector<uint32_t>& words) {
        uint8_t buf[1024];
        MsgWriter w = { buf, 0, sizeof(buf), Collect, &bytes };
        MsgEncode(channel, (uint32_t)words.size() * 4, words.data(), &w);
        Collect(&w);
    }
};

// A text into its room of units, packed two to a word.
void Text(std::vector<uint32_t>* words, const std::string& text, unsigned room) {
    std::vector<uint16_t> units(room, 0);
    for (unsigned i = 0; i < text.size() && i + 1 < room; ++i)
        units[i] = (uint16_t)text[i];
    for (unsigned i = 0; i < room; i += 2)
        words->push_back(units[i] | (uint32_t)units[i + 1] << 16);
}

void RunRoster() {
    MsgCatalogRegisterPeer(MSG_MODULE_GUILD, &s_peer, [](const void*, void*) { return 1; });
    Wire roster = { MsgChannelAcquire(0, &s_peer, nullptr), {} };
    Wire updates = { roster.channel, {} };
    for (unsigned i = 0; i < kRosterMembers; ++i) {
        std::string account = "acct-" + std::to_string(i);
        std::vector<uint32_t> m = { 294 };
        Text(&m, account, 20);
        Text(&m, "Member " + std::to_string(i), 20);
        Text(&m, "", 20);
        Text(&m, "on the road to the eastern gate", 64);
        m.insert(m.end(), { 0, 7, i & 1, 8, i % 6 });
        roster.Add(m);
        std::vector<uint32_t> name = { 296 };
        Text(&name, "Renamed " + std::to_string(i), 20);
        updates.Add(name);
        updates.Add({ 299, 11, (i + 1) & 1 });
        updates.Add({ 300, (i + 1) % 6 });
        std::vector<uint32_t> apply = { 297 };
        Text(&apply, account, 20);
        updates.Add(apply);
    }
    uint32_t maxBytes = 0;
    MsgChannel* client = MsgChannelAcquire(0, nullptr, &maxBytes);
    std::vector<uint8_t> recv(maxBytes);
    GuildCliMsgRegister();
    auto decode = [&](const std::vector<uint8_t>& wire) {
        MsgDecoder decoder;
        MsgDecoderInit(&decoder, client, recv.data(), maxBytes);
        // Reads of at most 2920 bytes, as the socket thread hands them.
        for (size_t at = 0; at < wire.size(); at += 2920) {
            uint32_t n = (uint32_t)std::min<size_t>(2920, wire.size() - at);
            MsgDecode(&decoder, wire.data() + at, n, nullptr);
        }
    };
    double whole = BenchSecondsPerCall([&](unsigned) {
        GuildCliClearAll();
        decode(roster.bytes);
    });
    unsigned members = GuildCliMemberCount();
    double update = BenchSecondsPerCall([&](unsigned) { decode(updates.bytes); });
    printf("guild roster of %u members (%zu bytes): %7.1f us, %6.1f ns a member%s\n", kRosterMembers,
           roster.bytes.size(), whole * 1e6, whole * 1e9 / kRosterMembers, members == kRosterMembers ? "" : "  WRONG COUNT");
    printf("guild roster status updates (4 messages a member): %7.1f us, %6.1f ns a member, %u officers\n",
           update * 1e6, update * 1e9 / kRosterMembers, GuildCliCountOfficers());
    GuildCliMsgUnregister();
    MsgChannelRelease(client);
    MsgChannelRelease(roster.channel);
}

// ---- The chat's completion names ----

void RunChatNames() {
    static std::vector<std::wstring> s_contacts;
    static PartyPlayer s_party[8];
    for (unsigned i = 0; i < 100; ++i)
        s_contacts.push_back(L"Contact " + std::to_wstring(i));
    for (unsigned i = 0; i < 8; ++i)
        s_party[i] = PartyPlayer{ 100 + i, 0, i & 1 };
    ChatSocialLinks links = LinksProgram<ChatSocialLinks>();
    links.guildGetOwnName = []() -> const wchar_t* { return L"Member 3"; };
    links.missionGetPlayerId = []() -> uint32_t { return 100; };
    links.partyGetPlayer = [](unsigned i) -> const PartyPlayer* { return i < 8 ? &s_party[i] : nullptr; };
    links.playerGetContactName = [](uint32_t) -> const wchar_t* { return L"Party Member [VX]"; };
    links.friendGetNext = [](uint32_t* cursor, uint32_t* status, const wchar_t** name) {
        if (*cursor >= s_contacts.size())
            return false;
        *status = *cursor & 1;
        *name = s_contacts[(*cursor)++].c_str();
        return true;
    };
    links.eventListen = [](EventHandler, bool) {};
    const ChatSocialLinks* previous = LinksSet<ChatSocialLinks>(&links);
    FrameRootCreate();
    ChatEditStartup();
    ChatEditEnableNames();
    for (unsigned i = 0; i < 8; ++i)
        ChatEditAddWhisperName((L"Partner " + std::to_wstring(i)).c_str());
    TArray<wchar_t> set;
    ChatEditGetNameSet(&set);
    unsigned names = 0;
    for (wchar_t unit : set)
        names += !unit;
    double same = BenchSecondsPerCall([](unsigned) { ChatEditRebuildNames(); });
    // Nine names in turn over eight partner slots: every call replaces the
    // least recent partner, so every call rebuilds and broadcasts.
    static const wchar_t* const s_newcomers[9] = { L"Newcomer 0", L"Newcomer 1", L"Newcomer 2", L"Newcomer 3",
                                                   L"Newcomer 4", L"Newcomer 5", L"Newcomer 6", L"Newcomer 7",
                                                   L"Newcomer 8" };
    double changed = BenchSecondsPerCall([](unsigned call) { ChatEditAddWhisperName(s_newcomers[call % 9]); });
    printf("chat name set of %u names (%u units): rebuild unchanged %7.1f us (%5.1f ns a name), "
           "after a new partner %7.1f us\n",
           names, set.Count(), same * 1e6, same * 1e9 / names, changed * 1e6);
    ChatEditShutdown();
    ChatEditDisableNames();
    FrameRootDestroy();
    LinksSet<ChatSocialLinks>(previous);
}

// ---- Character message dispatch ----

// Every server message of the module, its scalars set, its counts and texts 0.
std::vector<uint8_t> CharWire(unsigned* messages) {
    MsgCatalogRegisterPeer(MSG_MODULE_CHAR, &s_peer, [](const void*, void*) { return 1; });
    MsgChannel* channel = MsgChannelAcquire(0, &s_peer, nullptr);
    const MsgCatalogModule* module = MsgCatalogGetModule(MSG_MODULE_CHAR);
    std::vector<uint8_t> wire;
    uint8_t buf[1460];
    MsgWriter writer = { buf, 0, sizeof(buf), Wire::Collect, &wire };
    for (unsigned rep = 0; rep < 16; ++rep) {
        for (uint32_t i = 0; i < module->recvCount; ++i) {
            std::vector<uint32_t> msg(module->recv[i].structBytes / 4);
            msg[0] = module->recv[i].cmds[0];
            MsgEncode(channel, module->recv[i].structBytes, msg.data(), &writer);
        }
    }
    Wire::Collect(&writer);
    MsgChannelRelease(channel);
    *messages = 16 * module->recvCount;
    return wire;
}

double DecodeSecondsPerMessage(const std::vector<uint8_t>& wire, unsigned messages) {
    return BenchDecodeSeconds(wire) / messages;
}

void RunDispatch() {
    unsigned messages = 0;
    std::vector<uint8_t> wire = CharWire(&messages);
    MsgModuleSink previous = MsgCatalogSetSink(MSG_MODULE_CHAR, [](unsigned, const void* msg, void*) {
        s_sink = s_sink + *static_cast<const uint8_t*>(msg);
        return 1;
    });
    double decode = DecodeSecondsPerMessage(wire, messages);
    MsgCatalogSetSink(MSG_MODULE_CHAR, previous);
    CharCliMsgRegister();
    CharMsgSpySet([](const CharMsgCall& call, void*) { s_sink = s_sink + call.count; }, nullptr);
    double dispatch = DecodeSecondsPerMessage(wire, messages);
    CharMsgSpySet(nullptr, nullptr);
    CharCliMsgUnregister();
    printf("character messages (%u, %zu wire bytes): decode only %6.1f ns, with the table %6.1f ns: "
           "dispatch %5.1f ns a message\n",
           messages, wire.size(), decode * 1e9, dispatch * 1e9, (dispatch - decode) * 1e9);
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    for (unsigned agents : { 8u, 64u, 512u })
        RunBuffs(agents);
    RunRoster();
    RunChatNames();
    RunDispatch();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
