// Scripts of the character client's fuzz target: the server's agent and
// character messages encoded by the server's side of the game protocol, in
// records with frames and the windows' questions between them (the record
// format is in fuzz/targets/charmsg.cpp).
#include "base/rtl/array.h"
#include "engine/agent/agmsg.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/targets/charframe.h"
#include "fuzz/seed/seed.h"
#include "tests/agent/agentcircles.h"

#include <initializer_list>

namespace {

const int s_peer = 0;

using Words = MsgSeedWords;

struct Script : MsgSeedScript {
    Script() : MsgSeedScript(&s_peer) {}
    void Character(uint32_t agent, uint32_t classWord) {
        AgentMsgCreate m = agentcircles::Standing(agent, 100.0f * agent, 100, classWord);
        Send(&m, sizeof(m));
    }
    // The server's clock (the agents' timers run on it) and the control
    // flags and team of an agent.
    void Advance(uint32_t ms) {
        AgentMsgTime m = { AGENT_MSG_ADVANCE, ms };
        Send(&m, sizeof(m));
    }
    void Value(uint32_t id, uint32_t agent, uint32_t value) {
        AgentMsgValue m = { id, agent, value };
        Send(&m, sizeof(m));
    }
};

// A name as servers send it: a coded string showing the text plainly.
// (A copy in an array: the host's wide strings are 32-bit.)
TArray<wchar_t> Copy(const wchar_t* coded) {
    TArray<wchar_t> out;
    out.Assign(coded, StrLen(coded) + 1);
    return out;
}
TArray<wchar_t> Coded(const wchar_t* literal) { return Copy(TextEncodeParams(2729, TEXT_PARAM_STR1, literal, 0)); }

// A framed script (0xFF first): every server message of the module in
// catalogue order, its field bytes from a pattern, and the getters of
// agents 1 to 3 after every 16th.
void SaveFramed(const char* dir, const char* name, unsigned pattern) {
    std::vector<uint8_t> out = { 0xFF };
    uint8_t source[4096];
    for (unsigned i = 0; i < MsgCatalogGetModule(MSG_MODULE_CHAR)->recvCount; ++i) {
        for (unsigned k = 0; k < sizeof(source); ++k)
            source[k] = (uint8_t)(k * pattern + i);
        CharFrameReader in = { source, source + sizeof(source) };
        std::vector<uint8_t> wire;
        CharFrameMessage(i, &in, &wire);
        out.push_back((uint8_t)i);
        out.insert(out.end(), (const uint8_t*)source, in.p);
        if (i % 16 == 15) {
            out.push_back((uint8_t)(202 + i / 16 % 8));
            out.push_back((uint8_t)(1 + i % 3));
            out.push_back(1);
        }
    }
    SeedWrite(dir, name, out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);

    {   // Players named, bound to agents, displayed, renamed, watched and removed.
        Script s;
        s.Character(3, 0x30000001);
        s.Character(4, 0x30000002);
        s.Msg(Words(87).Add({ 1 }).Text(L"Ilsa", 32));
        s.Msg(Words(88).Add({ 1, 3, 0x00400001, 2, 0x808, 0 }).Text(L"Ilsa", 32));
        s.Msg(Words(88).Add({ 2, 4, 0x00300000, 5, 0, 0 }).Text(L"Oskel", 32));
        s.Msg(Words(169).Add({ 3, 7, 0x30000001 }));
        s.Msg(Words(154).Add({ 3 }).Text(Coded(L"Ilsa").Ptr(), 32));
        s.Msg(Words(154).Add({ 3 }).Text(Coded(L"Ilsa").Ptr(), 32));
        s.Msg(Words(154).Add({ 4 }).Text(L"plain", 32));
        s.Msg(Words(112).Add({ 4 }));
        s.Msg(Words(176).Add({ 2, 1 }));
        s.Msg(Words(243).Add({ 1, 6 }));
        s.Msg(Words(174).Text(Coded(L"Me").Ptr(), 32));
        s.Msg(Words(241).Add({ 7 }));
        s.Msg(Words(90).Add({ 2 }));
        s.Ask(0, 3, 1);
        s.Ask(1, 4, 2);
        s.Msg(Words(89).Add({ 1 }));
        s.Msg(Words(61).Add({ 4 }));
        s.Msg(Words(247).Add({ 4 }));
        s.Ask(2, 3, 1);
        s.Ask(7, 0, 0);
        s.Ask(3, 4, 2);
        s.Save(dir, "players");
    }
    {   // Monster classes with composites, overrides, scales and displays.
        Script s;
        s.Msg(Words(85).Add({ 2, 9001, 9002, 0x64000000, 0, 4, 3, 17 }).Text(Copy(TextEncode(4711)).Ptr(), 8));
        s.Msg(Words(85).Add({ 7, 9101, 0, 0x96000000, 0, 0, 1, 30 }).Text(Copy(TextEncode(4712)).Ptr(), 8));
        s.Msg(Words(86).Add({ 2, 4, 501, 502, 503, 504, 0, 0, 0, 0 }));
        s.Character(5, 0x20000002);
        s.Character(6, 0x20000007);
        s.Msg(Words(173).Add({ 5, 7 }));
        s.Ask(4, 5, 0);
        s.Msg(Words(173).Add({ 5, 0 }));
        s.Msg(Words(153).Add({ 5, 0x50000102 }));
        s.Msg(Words(169).Add({ 6, 1, 0x20000007 }));
        s.Msg(Words(169).Add({ 6, 1, 0x20000007 }));
        s.Ask(5, 5, 0);
        s.Ask(6, 6, 0);
        s.Save(dir, "monsters");
    }
    {   // What the client refuses: ids past the bounds and class words of other bases.
        Script s;
        s.Msg(Words(87).Add({ 0xFFFFFFFF }).Text(L"X", 32));
        s.Msg(Words(88).Add({ 0x30000003, 0xFFFFFFFF, 0, 0, 0, 0 }).Text(L"X", 32));
        s.Msg(Words(85).Add({ 0x0FFFFFFF, 1, 2, 3, 4, 5, 6, 7 }).Text(L"X", 8));
        s.Msg(Words(112).Add({ 0xFFFFFFFF }));
        s.Msg(Words(169).Add({ 9, 0, 0x50000001 }));
        s.Character(9, 0x70000001);
        s.Msg(Words(173).Add({ 9, 0x0FFFFFFF }));
        s.Ask(0, 9, 255);
        s.Msg(Words(176).Add({ 65535, 65535 }));
        s.Save(dir, "refused");
    }
    {   // The world state: quests, objectives, the map, markers, statistics, titles and texts.
        Script s;
        TArray<wchar_t> name = Copy(TextEncode(4713));
        s.Msg(Words(72).Add({ 7, 0x42C80000, 0x43480000, 0, 33, 0x10 }).Text(name.Ptr(), 8).Text(L"", 8).Text(L"", 8)
                  .Add({ 2 }));
        s.Msg(Words(79).Add({ 8, 0 }).Text(name.Ptr(), 8).Text(L"", 8).Text(L"", 8).Add({ 0 }));
        s.Msg(Words(75).Add({ 7 }).Text(name.Ptr(), 128).Text(name.Ptr(), 128));
        s.Msg(Words(82).Add({ 8, 0, 0, 0, 34 }));
        s.Msg(Words(186).Add({ 3, 0 }).Text(name.Ptr(), 128));
        s.Msg(Words(187).Add({ 3 }));
        s.Msg(Words(151).Add({ 1, 2, 3, 4 }));
        s.Msg(Words(150).Add({ 2 }).Text(name.Ptr(), 128));
        s.Msg(Words(73).Add({ 7 }));
        s.Msg(Words(138).Add({ 64, 32, 10 }));
        Words data(137);
        data.Add({ 3, 0x05000300, 0x0004000A, 0x00000200 });
        for (unsigned i = 3; i < 64; ++i)
            data.Add({ 0 });
        s.Msg(data);
        s.Msg(Words(139).Add({ 3, 3 }));
        s.Msg(Words(140).Add({ 4, 0, 0, 0, 1, 2, 3 }).Text(name.Ptr(), 8));
        s.Msg(Words(141).Add({ 4 }));
        s.Msg(Words(148).Add({ 12, 7 }));
        // Strokes and pings west and south of the map's origin (signed map units).
        s.Msg(Words(144).Add({ 5, 2, 3, 0xFFF0FFE0, 0x80018001, 0x7FFF7FFF }));
        s.Msg(Words(145).Add({ 0xFFFF8000, 0xFFFF0000 }));
        s.Msg(Words(232).Add({ 100, 10, 0, 20, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0 }));
        s.Msg(Words(237).Add({ 9, 1 }));
        s.Msg(Words(245).Add({ 3, 1, 40, 2, 0, 3, 100, 0, 5 }).Text(name.Ptr(), 8).Text(name.Ptr(), 8));
        s.Msg(Words(244).Add({ 3, 50 }));
        s.Msg(Words(92).Text(name.Ptr(), 122));
        s.Msg(Words(93).Add({ 1, 2 }));
        s.Msg(Words(127).Text(name.Ptr(), 122));
        s.Msg(Words(128).Add({ 3 }));
        s.Msg(Words(184).Text(name.Ptr(), 128).Add({ 5 }));
        s.Msg(Words(48).Text(L"Tamsin", 32).Add({ 1, 2, 3, 4, 5, 6 }));
        s.Ask(7, 0, 0);
        s.Save(dir, "world");
    }
    {   // Skills: the inventory, a hero's bar with the player's edits, recharge,
        // adrenaline, pending uses, a replaced copy and the agent leaving.
        Script s;
        s.Character(3, 0x30000001);
        s.Msg(Words(88).Add({ 1, 3, 0x00400001, 2, 0, 0 }).Text(L"Ilsa", 32));
        // Costumes on display parts 7 and 8 put on, replaced and taken off.
        s.Msg(Words(182).Add({ 3, 2, 0, 0 }));
        s.Msg(Words(110).Add({ 3, 7, 41 }));
        s.Msg(Words(110).Add({ 3, 8, 42 }));
        s.Msg(Words(110).Add({ 3, 8, 43 }));
        s.Msg(Words(110).Add({ 3, 8, 0 }));
        s.Msg(Words(219).Add({ 5, 3 }));
        s.Msg(Words(220).Add({ 6, 1 }));
        Words learned(218);
        learned.Add({ 4, 0x60, 0, 0x1, 0x80000000 });
        for (unsigned i = 4; i < 128; ++i)
            learned.Add({ 0 });
        s.Msg(learned);
        Words bits2(210);
        bits2.Add({ 128 });
        for (unsigned i = 0; i < 128; ++i)
            bits2.Add({ 0x01010101u * i });
        s.Msg(bits2);
        s.Msg(Words(90).Add({ 2 }));
        s.Msg(Words(217).Add({ 3, 3, 5, 5, 6, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 1 }));
        s.Msg(Words(217).Add({ 4, 2, 7, 8, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1 }));
        s.Msg(Words(216).Add({ 4, 3, 9, 0 }));
        s.Msg(Words(99).Add({ 3, 2, 1 }));
        s.Msg(Words(100).Add({ 3, 0x81 }));
        s.Msg(Words(103).Add({ 3, 5, 1 }));
        s.Msg(Words(104).Add({ 3 }));
        s.Msg(Words(208).Add({ 3, 5, 0, 40 }));
        s.Msg(Words(206).Add({ 3, 10 }));
        s.Msg(Words(209).Add({ 3, 5, 1 }));
        s.Msg(Words(207).Add({ 3 }));
        s.Msg(Words(227).Add({ 4, 7, 0 }));
        s.Msg(Words(227).Add({ 4, 7, 0 }));
        s.Msg(Words(225).Add({ 4, 7, 0 }));
        s.Msg(Words(226).Add({ 4, 7, 0 }));
        s.Msg(Words(228).Add({ 3, 6, 0, 8 }));
        s.Msg(Words(231).Add({ 3, 5, 0, 20, 0x40200000 }));  // 2.5 s left
        s.Msg(Words(230).Add({ 3, 5, 1 }));
        s.Msg(Words(229).Add({ 3, 6, 0 }));
        s.Ask(0, 3, 9);
        s.Ask(4, 3, 0x0A);
        s.Ask(5, 4, 12);
        s.Msg(Words(213).Add({ 11, 5, 1 }));
        s.Msg(Words(221).Add({ 5 }));
        s.Msg(Words(247).Add({ 4 }));
        s.Ask(1, 3, 2);
        s.Save(dir, "skills");
    }
    {   // Attributes: created, the professions' list, predictions, the
        // server's values and confirmations.
        Script s;
        s.Msg(Words(55).Add({ 3, 30, 40 }));
        s.Msg(Words(182).Add({ 3, 1, 2, 1 }));
        s.Msg(Words(181).Add({ 3, 0x6 }));
        s.Msg(Words(59).Add({ 3, 18, 2, 3 }));
        s.Ask(3, 3, 18);
        s.Ask(3, 3, 18);
        s.Ask(6, 3, 22);
        s.Msg(Words(59).Add({ 3, 18, 3, 4 }));
        s.Msg(Words(56).Add({ 3, 25 }));
        s.Msg(Words(54).Add({ 3, 0 }));
        s.Msg(Words(57).Add({ 3, 60 }));
        Words all(58);
        all.Add({ 3, 6, 19, 24, 4, 1, 5, 1 });
        for (unsigned i = 6; i < 48; ++i)
            all.Add({ 0 });
        s.Msg(all);
        s.Msg(Words(182).Add({ 3, 1, 3, 0 }));
        s.Ask(0, 3, 14);
        s.Msg(Words(247).Add({ 3 }));
        s.Save(dir, "attributes");
    }
    {   // Buffs, heroes, morale, pets, observer links and the score history.
        Script s;
        s.Msg(Words(62).Add({ 4, 3, 77, 1, 8 }));
        s.Msg(Words(64).Add({ 3, 4, 78, 1, 6 }));
        s.Msg(Words(65).Add({ 3, 79, 1, 5, 0x41480000 }));
        s.Msg(Words(66).Add({ 3, 2, 5, 0x41A00000 }));
        s.Msg(Words(66).Add({ 3, 2, 6, 0x41A00000 }));
        s.Msg(Words(64).Add({ 3, 4, 78, 1, 6 }));
        s.Msg(Words(67).Add({ 3, 5 }));
        s.Msg(Words(63).Add({ 9, 8 }));
        s.Msg(Words(114).Add({ 4, 10, 3, 5, 0x1234, 0x5678, 9, 0 }));
        s.Msg(Words(115).Add({ 2, 7, 3, 5, 1, 2, 3, 0, 1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 }).Text(L"Orrin", 32));
        s.Msg(Words(113).Add({ 4, 5, 7, 1 }));
        s.Msg(Words(113).Add({ 9, 6, 7, 1 }));
        s.Msg(Words(97).Add({ 5, 2 }));
        s.Msg(Words(98).Add({ 5, 3 }));
        s.Msg(Words(101).Add({ 5, 0x43960000, 0x43C80000, 0 }));
        s.Msg(Words(117).Add({ 4 }));
        s.Msg(Words(118).Add({ 4 }));
        s.Msg(Words(120).Add({ 9, 1 }));
        s.Msg(Words(155).Add({ 3, 0xFFFFFFF6 }));
        s.Msg(Words(177).Add({ 6, 3 }).Text(Coded(L"Bramble").Ptr(), 32).Add({ 1, 2, 4 }));
        s.Msg(Words(179).Add({ 6 }).Text(Coded(L"Soot").Ptr(), 32));
        s.Msg(Words(176).Add({ 2, 1 }));
        s.Msg(Words(175).Add({ 1, 5 }));
        // Score numbers in the codec's struct form: a count and room for 64.
        auto scores = [](std::initializer_list<uint32_t> values) {
            Words m(190);
            m.Add({ (uint32_t)values.size() }).Add(values);
            for (size_t i = values.size(); i < 64; ++i)
                m.Add({ 0 });
            return m;
        };
        s.Msg(scores({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
        s.Msg(Words(192).Add({ 2, 0x0A }));
        s.Msg(scores({ 20, 21, 22, 40, 41, 42 }));
        s.Msg(Words(193).Add({ 2, 0x12 }));
        s.Msg(Words(193).Add({ 3, 0x12 }));
        s.Ask(0, 3, 1);
        s.Msg(Words(116).Add({ 5 }));
        s.Msg(Words(247).Add({ 6 }));
        s.Msg(Words(178).Add({ 6 }));
        s.Ask(7, 0, 0);
        s.Ask(1, 5, 2);
        s.Save(dir, "companions");
    }
    {   // The controlled character: control flags, value channels and server
        // flags, keyboard walks and turns, walks to points, facing with the
        // clock running, the observer and mercenaries.
        Script s;
        s.Character(3, 0x30000001);
        s.Character(4, 0x30000002);
        s.Character(5, 0x20000002);
        s.Msg(Words(85).Add({ 2, 0, 0, 0, 0, 0x1010, 0, 0 }).Text(L"", 8));
        s.Msg(Words(88).Add({ 1, 3, 0x00400001, 2, 0, 0 }).Text(L"Ilsa", 32));
        s.Msg(Words(88).Add({ 2, 4, 0x00300000, 5, 0, 0 }).Text(L"Oskel", 32));
        s.Value(AGENT_MSG_TEAM, 3, 7);
        s.Value(AGENT_MSG_TEAM, 4, 8);
        s.Msg(Words(241).Add({ 7 }));
        s.Value(AGENT_MSG_VALUE, 3, 3);
        s.Ask(2, 40, 1);  // automatic facing on, a walk to a point
        s.Advance(300);
        s.Ask(0, 64, 0x45);  // forward, sent
        s.Advance(300);
        s.Ask(0, 128, 0x19);  // backward and sideways, turning
        s.Advance(1000);
        s.Msg(Words(159).Add({ 4, 3, 5, 0 }));
        s.Msg(Words(159).Add({ 50, 5, 3, 0 }));
        s.Msg(Words(158).Add({ 8, 3, 1 }));
        s.Ask(0, 10, 2);
        s.Msg(Words(158).Add({ 8, 3, 0 }));
        s.Msg(Words(158).Add({ 13, 3, 9 }));
        s.Msg(Words(162).Add({ 61, 3, 0, 0x3F000000 }));
        s.Msg(Words(239).Add({ 3, 0x10 }));
        s.Ask(0, 20, 0x04);
        s.Msg(Words(240).Add({ 3, 0x100 }));
        s.Msg(Words(239).Add({ 3, 0 }));
        s.Advance(3000);
        s.Msg(Words(140).Add({ 4, 0x43C80000, 0x43C80000, 0, 1, 2, 3 }).Text(L"", 8));
        s.Msg(Words(171).Add({ 4, 1 }));
        s.Advance(5000);
        s.Msg(Words(172).Add({ 4, 0 }));
        s.Msg(Words(172).Add({ 9, 0 }));
        s.Msg(Words(114).Add({ 6, 10, 3, 5, 0, 0, 0, 0 }));
        s.Ask(2, 5, 2);
        s.Ask(2, 5, 0);
        s.Value(AGENT_MSG_VALUE, 4, 1);  // another controlled character
        s.Value(AGENT_MSG_VALUE, 5, 1);  // a monster cannot be
        s.Advance(6000);
        s.Msg(Words(61).Add({ 4 }));
        s.Ask(7, 0, 0);
        s.Advance(6000);
        s.Save(dir, "walking");
    }
    SaveFramed(dir, "framed-small", 1);
    SaveFramed(dir, "framed-large", 97);
    return 0;
}
