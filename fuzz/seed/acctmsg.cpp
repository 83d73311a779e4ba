// Scripts of the account client's fuzz target: the server's account
// messages encoded by the server's side of the game protocol, with the
// windows' questions between them (the record format is in
// fuzz/targets/acctmsg.cpp).
#include "fuzz/seed/msgseed.h"

namespace {

const int s_peer = 0;

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    SeedRegisterPeer(&s_peer);

    {   // Feature counts, heroes and skills.
        MsgSeedScript s(&s_peer);
        s.Msg(MsgSeedWords(15).Add({ 101, 5, 2 }));
        s.Msg(MsgSeedWords(15).Add({ 7, 1, 0 }));
        s.Msg(MsgSeedWords(15).Add({ 101, 3, 3 }));
        s.Msg(MsgSeedWords(23).Add({ 40, 7, 0x1234, 0x5678, 0 }));
        s.Msg(MsgSeedWords(16).Add({ 40 }));
        s.Msg(MsgSeedWords(24).Add({ 3, 1, 0, 4 }).Zeros(5));
        s.Msg(MsgSeedWords(28).Add({ 3000, 0 }));
        s.Msg(MsgSeedWords(18).Add({ 3000 }));
        s.Msg(MsgSeedWords(29).Add({ 2, 0, 2 }).Zeros(126));
        s.Msg(MsgSeedWords(22).Text("Account notice", 122));
        s.Ask(0, 101, 0);
        s.Ask(6, 0, 0);
        s.Ask(0, 7, 0);
        s.Save(dir, "features");
    }
    {   // Owned upgrades added, updated and removed, then a staged list.
        MsgSeedScript s(&s_peer);
        s.Msg(MsgSeedWords(25).Add({ 12, 0, 3, 1, 2, 3 }).Zeros(61));
        s.Msg(MsgSeedWords(25).Add({ 12, 1, 1, 7 }).Zeros(63));
        s.Msg(MsgSeedWords(25).Add({ 5, 1, 0 }).Zeros(64));
        s.Ask(1, 12, 0);
        s.Msg(MsgSeedWords(17).Add({ 12 }));
        s.Msg(MsgSeedWords(26).Add({ 4, 1, 7 }).Zeros(63));
        s.Msg(MsgSeedWords(26).Add({ 10, 2, 1, 2 }).Zeros(62));
        s.Msg(MsgSeedWords(26).Add({ 20, 0 }).Zeros(64));
        s.Msg(MsgSeedWords(27));
        s.Ask(2, 10, 0);
        s.Msg(MsgSeedWords(26).Add({ 11, 1, 9 }).Zeros(63));
        s.Ask(6, 0, 0);
        s.Msg(MsgSeedWords(27));
        s.Ask(7, 'O', 'g');
        s.Save(dir, "upgrades");
    }
    return 0;
}
