// Scripts of the party and guild clients' fuzz target: the server's
// messages encoded by the server's side of the game protocol, in records
// with the windows' questions and the player's requests between them (the
// record format is in fuzz/targets/socialmsg.cpp).
#include "base/rtl/array.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "fuzz/seed/msgseed.h"
#include "fuzz/seed/seed.h"

#include <initializer_list>
#include <string.h>

namespace {

// Builds one script for each block of main: a fresh Script collects server messages through Msg
// and the other records through Ask, in the order they are to be played, and Save writes them out.
// A Words holds one message, its number first and then the fields in the order they are appended.
// Order matters within a script, because later messages refer to parties, members or guilds by the
// numbers that earlier ones brought in. The scripts share only s_peer, whose address, not its
// value, stands for the peer.
const int s_peer = 0;

typedef MsgSeedWords Words;

// Ties each script to the address that main registers, so the blocks need not pass a peer and
// cannot mix up two of them.
struct Script : MsgSeedScript {
    Script() : MsgSeedScript(&s_peer) {}
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Comes before the first Script and must use the same address that Script's constructor hands
    // on.
    SeedRegisterPeer(&s_peer);

    {   // A party built and published, made the own party, changed and left.
        Script s;
        // Party 7 is put together between 465 and 466, and 433 then refers to it by the same
        // number.
        s.Msg(Words(465).Add({ 7 }));
        s.Msg(Words(458).Add({ 7, 5, 3 }));
        s.Msg(Words(449).Add({ 7, 6, 40, 1, 2 }));
        s.Msg(Words(446).Add({ 7, 30 }).Text("Brannoc", 20).Add({ 1, 2 }));
        s.Msg(Words(458).Add({ 7, 6, 2 }));
        s.Msg(Words(466).Add({ 7 }));
        s.Msg(Words(433).Add({ 7, 1 }));
        s.Ask(0, 0, 1);
        s.Ask(5, 5, 100);
        s.Ask(5, 6, 101);
        s.Msg(Words(460).Add({ 7, 5 }));
        s.Msg(Words(461).Add({ 7, 6 }));
        s.Msg(Words(464).Add({ 7, 6, 1 }));
        s.Msg(Words(473).Add({ 7, 2 }));
        s.Msg(Words(450).Add({ 7, 3, 40 }));
        s.Msg(Words(447).Add({ 7, 30 }));
        s.Msg(Words(448).Add({ 7 }));
        // After 448 the number 7 is used once more for a new party, whose only member is 9; the
        // 463 below then names that member.
        s.Msg(Words(465).Add({ 7 }));
        s.Msg(Words(458).Add({ 7, 9, 0 }));
        s.Msg(Words(466).Add({ 7 }));
        s.Msg(Words(463).Add({ 7, 9 }));
        s.Ask(1, 0, 0);
        s.Ask(4, 3, 6);
        s.Ask(7, 0, 0);
        s.Save(dir, "party");
    }
    {   // One player with eight heroes (a roster shows seven), some removed again.
        Script s;
        s.Msg(Words(465).Add({ 7 }));
        s.Msg(Words(458).Add({ 7, 5, 1 }));
        s.Msg(Words(466).Add({ 7 }));
        s.Msg(Words(433).Add({ 7, 1 }));
        // Agents 50 to 57 get the numbers 1 to 8 in the fourth field, one hero more than the
        // roster shows.
        for (uint32_t agent = 50; agent < 58; ++agent)
            s.Msg(Words(449).Add({ 7, 5, agent, agent - 49, 0 }));
        s.Ask(0, 0, 1);
        // Agents 51 and 57 are the second and the eighth hero, so one goes from the middle and one
        // from the end. With agent 58 added afterwards, seven are left.
        s.Msg(Words(450).Add({ 7, 0, 51 }));
        s.Msg(Words(450).Add({ 7, 0, 57 }));
        s.Msg(Words(449).Add({ 7, 5, 58, 9, 0 }));
        s.Msg(Words(463).Add({ 7, 5 }));
        s.Save(dir, "heroes8");
    }
    {   // Lists, launch, state, battle entries and the server list.
        Script s;
        s.Msg(Words(465).Add({ 20 }));
        s.Msg(Words(458).Add({ 20, 40, 0 }));
        s.Msg(Words(466).Add({ 20 }));
        s.Msg(Words(451).Add({ 20 }));
        s.Msg(Words(452).Add({ 20 }));
        s.Msg(Words(456).Add({ 20 }));
        s.Msg(Words(457).Add({ 1 }));
        s.Msg(Words(434).Add({ 1, 2 }).Text("Arena", 32).Add({ 5, 6, 0 }));
        s.Msg(Words(436).Add({ 2, 7 }).Text("Cup", 32).Add({ 5, 6, 4 }));
        s.Msg(Words(440));
        s.Ask(4, 1, 8);
        s.Msg(Words(439).Add({ 46 }));
        s.Msg(Words(443).Add({ 68 }));
        s.Msg(Words(472).Add({ 2, 1 }).Text("Ready", 122));
        // The same message again with zeros and an empty text, so that the empty case follows a
        // filled one.
        s.Msg(Words(472).Add({ 0, 0 }).Text("", 122));
        s.Msg(Words(442).Add({ 3, 1 }).Text("Hold", 122));
        // The shift binds tighter than the or, so this word holds 11 in its low half and 12 in its
        // high half, 0x000C000B.
        s.Msg(Words(470).Add({ 2, 11 | 12 << 16 }).Zeros(7).Add({ 1, 1, 2, 3 }).Zeros(45));
        s.Msg(Words(481).Add({ 70 }));
        s.Msg(Words(483).Add({ 3 }));
        s.Msg(Words(484).Add({ 9 }));
        s.Msg(Words(438).Add({ 1 }));
        s.Msg(Words(441));
        s.Msg(Words(444).Add({ 1 }));
        s.Msg(Words(445).Add({ 1 }));
        s.Msg(Words(468));
        s.Msg(Words(471));
        s.Ask(2, 20, 0);
        s.Ask(4, 0, 2);
        s.Save(dir, "launch");
    }
    {   // The party search.
        Script s;
        s.Msg(Words(476).Add({ 4, 2, 3, 4, 5, 1, 1 }).Text("looking", 32).Text("Vessa", 20).Add({ 6, 7, 8, 9 }));
        s.Msg(Words(476).Add({ 7, 2, 3, 4, 5, 2, 1 }).Text("more", 32).Text("Orrin", 20).Add({ 6, 7, 8, 9 }));
        s.Msg(Words(477).Add({ 4 }));
        // The pair is sent both ways round, 4 then 7 and 7 then 4, after both entries have been
        // introduced by the 476 messages.
        s.Msg(Words(474).Add({ 4, 7 }));
        s.Msg(Words(474).Add({ 7, 4 }));
        s.Msg(Words(480).Add({ 4, 3, 2 }));
        s.Msg(Words(479).Add({ 4, 8, 9 }));
        s.Ask(6, 7, 4);
        s.Msg(Words(475).Add({ 7, 4 }));
        s.Msg(Words(478).Add({ 7 }));
        // No entry 900 was ever added, so this covers a number the client does not know; the line
        // before names one that was.
        s.Msg(Words(478).Add({ 900 }));
        s.Ask(7, 0, 0);
        s.Save(dir, "search");
    }
    {   // Guild records, the alliance, the own guild and its members.
        Script s;
        // Appends four words, n and three zeros, so different n give different identifiers. It
        // returns the same Words so that more fields can be chained on. A fresh Words needs a
        // variable of its own first, since m is a non-const reference and would not bind to a
        // temporary.
        auto guid = [](Words& m, uint32_t n) -> Words& { return m.Add({ n, 0, 0, 0 }); };
        Words full(288);
        // Guild 3 is described by message 288 and guild 5 by 287, both ahead of the messages that
        // refer to them by number and identifier. 279 names guild 3 again, so a change of either
        // number has to be carried through the whole block.
        guid(full.Add({ 3 }), 3).Text("Ashen Lantern", 32).Text("AL", 6).Add({ 40, 2, 1, 2, 3, 4, 5, 6, 7, 1, 100, 5, 6, 7, 2 });
        s.Msg(full);
        Words other(287);
        guid(other.Add({ 5 }), 5).Text("Grey Oath", 32).Text("GO", 6).Add({ 20, 1, 2, 3, 4, 5, 6, 7, 1, 30, 1 });
        s.Msg(other);
        Words ally(277);
        s.Msg(guid(ally.Add({ 5 }), 5).Add({ 2, 9 }));
        Words lead(277);
        s.Msg(guid(lead.Add({ 3 }), 3).Add({ 3, 9 }));
        Words own(279);
        s.Msg(guid(own.Add({ 3 }), 3).Add({ 5 }));
        // The two members differ in their second text, empty for acct-a and a name for acct-b.
        // Both are named again further down, acct-b by 297 and acct-a by 295.
        s.Msg(Words(294).Text("acct-a", 20).Text("", 20).Text("", 20).Text("hi", 64).Add({ 0, 7, 1, 8, 5 }));
        s.Msg(Words(294).Text("acct-b", 20).Text("Brannoc", 20).Text("", 20).Text("", 64).Add({ 0, 7, 1, 8, 2 }));
        s.Msg(Words(296).Text("Bran", 20));
        s.Msg(Words(299).Add({ 11, 0 }));
        s.Msg(Words(300).Add({ 4 }));
        s.Msg(Words(297).Text("acct-b", 20));
        s.Msg(Words(295).Text("acct-a", 20));
        s.Msg(Words(284).Add({ 4 }));
        s.Msg(Words(285).Add({ 3, 1 }));
        s.Msg(Words(289).Add({ 3, 2, 50 }));
        s.Msg(Words(293).Add({ 3, 39 }));
        s.Msg(Words(301).Add({ 120 }));
        s.Msg(Words(302).Text("Muster at dusk", 256).Text("Orrin", 20));
        s.Msg(Words(286).Add({ 4 }).Text("Joined", 64));
        s.Msg(Words(305).Add({ 6, 12 }));
        s.Msg(Words(306).Add({ 5 }));
        s.Ask(3, 0, 0);
        s.Ask(3, 5, 5);
        Words leave(278);
        // This message has nothing but the identifier of guild 5, the same four words that
        // introduced it.
        s.Msg(guid(leave, 5));
        s.Msg(Words(280));
        s.Ask(3, 3, 254);
        s.Save(dir, "guild");
    }
    {   // Invitations, the location list and leaving with everything.
        Script s;
        auto guid = [](Words& m, uint32_t n) -> Words& { return m.Add({ n, 0, 0, 0 }); };
        // Three invitations with identifiers 8, 9 and 10 and the last field from 0 to 2; the texts
        // are the same, so only the identifier and that field tell them apart.
        for (uint32_t kind = 0; kind < 3; ++kind) {
            Words invite(290);
            s.Msg(guid(invite, 8 + kind).Text("Grey Oath", 32).Text("GO", 6).Text("Orrin", 20).Add({ 1, 2, kind }));
        }
        Words removal(291);
        // Names the first invitation only, identifier 8.
        s.Msg(guid(removal, 8).Add({ 0 }));
        s.Ask(3, 2, 3);
        // The numbers come neither rising nor falling, so the order of arrival differs from a
        // sorted one.
        for (uint32_t map : { 300u, 120u, 200u }) {
            s.Msg(Words(281).Add({ map, 1, map & 1, 2 }).Text("Emberwatch", 32).Text("EW", 6)
                      .Add({ 1, 2, 3, 4, 5, 6, 7 }));
        }
        s.Msg(Words(282).Add({ 9, 4 }));
        s.Ask(3, 30, 1);
        s.Msg(Words(283));
        s.Msg(Words(307));
        s.Msg(Words(304));
        s.Ask(3, 0, 255);
        s.Save(dir, "invites");
    }
    return 0;
}
