// Scripts of the mission messages' fuzz target: the server's display, notice,
// tournament, observable-match and team messages encoded by the server's side
// of the game protocol, with the windows' questions between them (the record
// format is fuzz/targets/msgrecords.h's; the commands are
// fuzz/targets/missionmsg.cpp's).  The messages are those of the mission
// client's tests.
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"
#include "net/msg/msgcatalog.h"

#include <initializer_list>
#include <string.h>

namespace {

// Only the address counts: it identifies the peer, so SeedRegisterPeer and each script's channel
// must be given the same one.
const int s_peer = 0;

// Copies the bit pattern into a message word, so 1.0f becomes 0x3F800000; a plain conversion would
// give 1.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Builds messages by layout on top of MsgSeedScript. The Msg overloads here hide the base's, so
// each helper's message passes through the zero padding before it is encoded.
struct Script : MsgSeedScript {
    Script() : MsgSeedScript(&s_peer) {}
    // The struct padded with zeros to its size in the catalogue.
    void Msg(MsgSeedWords m) {
        const MsgCatalogModule* mod = MsgCatalogGetModule(MSG_MODULE_MISSION);
        // The definition is found by its first command word, which must equal the message id in
        // word 0. A message without a match is sent unpadded, and one already as long as its
        // struct gains nothing. The padding goes into this method's own copy of the words.
        for (uint32_t i = 0; i < mod->recvCount; ++i)
            if (mod->recv[i].cmds[0] == m.data[0])
                while (m.data.Count() * 4 < mod->recv[i].structBytes)
                    m.data.Add(0);
        // The qualified name is needed: a plain Msg(m) would pick this overload again and recurse
        // without end.
        MsgSeedScript::Msg(m);
    }
    void Msg(std::initializer_list<uint32_t> words) {
        // The first word is the id that the MsgSeedWords constructor takes, so the list must not
        // be empty.
        MsgSeedWords m(*words.begin());
        for (const uint32_t* w = words.begin() + 1; w != words.end(); ++w)
            m.Add({ *w });
        Msg(m);
    }
    void Clock(const char* text, uint32_t flags, uint32_t elapsed, uint32_t duration) {
        // A room of 122 units fills 61 words whatever the text's length, which keeps the words
        // after it at fixed places. At most 121 units of text are kept, so a zero always ends it.
        Msg(MsgSeedWords(383).Text(text, 122).Add({ flags, elapsed, duration }));
    }
    void Bar(uint32_t id, const char* text, uint32_t kind, float rate, float value) {
        Msg(MsgSeedWords(415).Add({ id }).Text(text, 122).Text("", 122).Add({ kind, Bits(rate), Bits(value), 5, 6 }));
    }
    void Counter(uint32_t index, uint32_t flags, uint32_t duration, const char* text) {
        Msg(MsgSeedWords(421).Add({ index, flags, duration }).Text(text, 122).Add({ 7 }).Text("", 122).Add({ 8, 1, 2 }));
    }
    void Feat(uint32_t list, uint32_t sub, uint32_t index, const char* text, std::initializer_list<const char*> strings) {
        MsgSeedWords m(401);
        // The number of strings goes in front of them, and each string takes 20 units, or 10
        // words. With an empty list the count is 0 and the padding in Msg supplies the rest of the
        // struct.
        m.Add({ list, 2, sub, index, 40 }).Text(text, 64).Add({ (uint32_t)strings.size() });
        for (const char* s : strings)
            m.Text(s, 20);
        Msg(m);
    }
    void Tourn(uint32_t msgId, uint32_t id, uint32_t kind, uint32_t age, uint32_t next, uint32_t phase) {
        // Most of the fixed words equal their own index in the message: word 9 holds 9 and word 22
        // holds 22. Word 12 is an exception and holds 2.
        Msg({ msgId, id, kind, 5000 + id, 4, age, 6, 7, next, 9, 10, 11, 2, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
              phase });
    }
    void Registration(uint32_t msgId, uint32_t id, uint32_t kind, uint32_t state, const char* name) {
        Msg(MsgSeedWords(msgId).Add({ id, kind, state }).Text(name, 64));
    }
    void Match(uint32_t value, const char* name, const char* tag, uint32_t number) {
        MsgSeedWords m(375);
        m.Add({ value }).Text(name, 64).Text(tag, 6).Add({ number });
        for (uint32_t i = 0; i < 16; ++i)
            m.Add({ i });
        Msg(m);
    }
    void Observe(uint32_t key, uint32_t mission, uint32_t minutes, std::initializer_list<const char*> teams) {
        MsgSeedWords m(412);
        // The count is the list's size, but the loop below writes exactly two team slots, so teams
        // may hold at most two names.
        m.Add({ key, mission, minutes, 1, 2, 3, (uint32_t)teams.size() });
        const char* const* name = teams.begin();
        for (uint32_t i = 0; i < 2; ++i) {
            // An unused slot keeps its two leading words and has zeros and an empty name after
            // them. The test also keeps name[i] from reading past the end of the list. For the
            // second of two teams the seven words are 20 to 26.
            const bool used = i < teams.size();
            m.Add({ i + 1, 40 + i });
            for (uint32_t w = 0; w < 7; ++w)
                m.Add({ used ? 10 * (i + 1) + w : 0 });
            m.Text(used ? name[i] : "", 48);
        }
        Msg(m);
    }
    void Party(uint32_t party, uint32_t token, uint32_t flags, uint32_t color, const char* name) {
        Msg(MsgSeedWords(428).Add({ party, token, flags, color, (party + 100) & 0xFF }).Text(name, 20));
    }
    void Account(uint32_t party, uint32_t a, uint32_t b, const char* name) {
        Msg(MsgSeedWords(427).Add({ party, a, b }).Text(name, 20));
    }
    void Guild(uint32_t party, uint32_t a, uint32_t b, const char* name, const char* tag) {
        Msg(MsgSeedWords(429).Add({ party, 1, 2, 3, 4, 5, 6, 7, a, b }).Text(name, 32).Text(tag, 6));
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Has to come before the first Script, whose constructor acquires a channel for this peer.
    // Each block below has a Script of its own, so its channel is released at the end of the block
    // and nothing carries over into the next seed.
    SeedRegisterPeer(&s_peer);
    {   // The clock, counters and progress bars.
        Script s;
        s.Clock("Dusk falls", 0x03, 2000, 10000);
        s.Ask(0, 0, 0);
        s.Msg({ 384, 4000 });
        s.Msg(MsgSeedWords(385).Text("Dusk", 122).Add({ 1 }));
        s.Msg({ 382, 9000 });
        s.Msg({ 381 });
        s.Counter(200, 0x12, 30000, "Tide");
        // Messages 423 and 424 carry the index of the counter made just above, 200.
        s.Msg({ 423, 200, 0 });
        s.Msg({ 424, 200, 10000 });
        s.Counter(3, 0x02, 0, "");
        s.Ask(0, 200, 0);
        s.Msg({ 422, 3 });
        s.Bar(7, "Ward", 0xFF, -0.5f, 1.0f);
        s.Bar(31, "", 4, 0.75f, 0.5f);
        s.Msg({ 417, 7, 2, Bits(0.25f), Bits(0.125f), 11, 12 });
        s.Msg(MsgSeedWords(418).Add({ 31 }).Text("", 122).Text("Ember", 122));
        s.Ask(5, 8, 0);
        s.Ask(0, 7, 0);
        s.Msg({ 416, 7 });
        s.Bar(3, "Lamp", 1, 0.0f, 0.5f);
        // 0x7FC00000 is a NaN and 0x7F800000 is positive infinity. They stand in the two words
        // where the earlier message 417 carries 0.25 and 0.125.
        s.Msg({ 417, 3, 0, 0x7FC00000, 0x7F800000, 0, 0 });
        s.Ask(0, 3, 0);
        s.Ask(7, 0, 0);
        s.Save(dir, "displays");
    }
    {   // Notices and feat lists.
        Script s;
        s.Msg(MsgSeedWords(430).Text("The gate ", 122));
        s.Msg(MsgSeedWords(430).Text("opens", 122));
        s.Msg({ 377, 1 });
        s.Msg({ 377, 0 });
        // Two control characters instead of printable text.
        s.Msg(MsgSeedWords(430).Text("\x04\x05", 122));
        s.Msg({ 378 });
        s.Msg({ 399, 3, 9 });
        s.Feat(88, 0, 0, "Stormwatch", { "Ilse", "Toma" });
        s.Feat(88, 0, 1, "Brine", {});
        // The same question is put before and after message 402 for list 88.
        s.Ask(1, 88, 0);
        s.Msg({ 402, 88, 0 });
        s.Ask(1, 88, 0);
        s.Save(dir, "notices");
    }
    {   // Tournaments: a list, registrations, rounds and matches.
        Script s;
        s.Msg({ 366 });
        s.Tourn(368, 10, 2, 0, 100, 1);
        s.Tourn(368, 20, 1, 50, 200, 2);
        s.Msg({ 367 });
        s.Registration(372, 10, 3, 2, "Sable Oath");
        s.Registration(374, 20, 1, 1, "Glass Road");
        s.Msg({ 373, 20, 1 });
        s.Tourn(371, 10, 2, 10, 300, 3);
        s.Msg({ 369, 20 });
        s.Msg({ 376, 10, 1, 3 });
        s.Match(1, "Ember Wardens", "EMB", 4);
        s.Match(2, "Tidecallers", "TIDE", 0xFFFF);
        s.Ask(3, 10, 1);
        s.Msg({ 370, 10 });
        s.Ask(6, 0, 0);
        s.Ask(3, 10, 0);
        s.Ask(7, 0, 0);
        s.Save(dir, "tournaments");
    }
    {   // Observable matches and the teams of a match map.
        Script s;
        s.Observe(0xA1, 12, 7, { "Ember Wardens" });
        s.Observe(0xB2, 60000, 9, { "Tidecallers", "Stonebound" });
        s.Msg({ 413 });
        s.Ask(2, 1, 0);
        // The parties come out of numeric order: 8, 5, 7. The account and guild messages below
        // refer to 5 and 7, and the last questions use the party and token pairs given here, 7
        // with 4 and 5 with 9.
        s.Party(8, 4, 0, 21, "Ashen Pact");
        s.Party(5, 9, 1, 22, "Lead");
        s.Party(7, 4, 6, 23, "Guarded");
        // The name contains an opening markup tag that is not closed.
        s.Account(5, 51, 52, "Kessa <b>Vorn");
        s.Guild(7, 71, 72, "Brine Hall", "BRN");
        s.Ask(4, 7, 4);
        s.Ask(4, 5, 9);
        s.Ask(7, 0, 0);
        s.Save(dir, "matches");
    }
    return 0;
}
