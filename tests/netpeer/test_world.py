#!/usr/bin/env python3
"""From the login server onto a game server, end to end under Wine: the
character, travel, district and friend requests against a login server of our
own, and the game connection against a game server of our own, both on
127.0.0.1 (vxnetdrv client with port= naming the game server's port)."""
import os
import select
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxpeer  # noqa: E402
import test_gclogin  # noqa: E402
from test_gclogin import PortalService, recv_def, start_session, units, wine_path  # noqa: E402
from vxpeer import CATALOG, Peer, utf16  # noqa: E402

GAME = 0
ACCOUNT_ID = bytes(range(16, 32))
LOGIN_CHAR_ID = bytes(range(32, 48))
SELECT_CHAR_ID = bytes(range(48, 64))
# The game server's address as the login server names it; the client
# connects to it on the layer's own port.
GAME_ADDRESS = struct.pack('>HHI', 0x0200, 9112, 0x7F000001) + bytes(16)


# The server checks every new name by its own rules, whatever the client's
# name creator showed: letters in words of one space, 3 to 19 units.
NAME_REFUSED = 29


def name_acceptable(name):
    words = name.split(' ')
    return 3 <= len(name) <= 19 and all(w.isascii() and w.isalpha() for w in words)


def game_def(ident):
    return CATALOG.get(GAME, 'recv', ident)


class LoginServer:
    def __init__(self):
        self.seen = []  # (id, values) of every client message after the first two
        self.travels = 0

    def serve(self, link):
        start_session(link)
        while True:
            try:
                d, v = link.read_message()
            except EOFError:
                return True
            ident = d['id']
            self.seen.append((ident, v))
            trans = v[0]
            if self.answer_friend(link, ident, v):
                continue
            if ident == 56:
                link.send_message(recv_def(7), [trans, LOGIN_CHAR_ID, 3, units('Brannoc'), b'\x01\x02'])
                link.send_message(recv_def(7), [trans, SELECT_CHAR_ID, 4, units('Orla'), b'\x03'])
                link.send_message(recv_def(17), [trans, 2, 77, b'A' * 8, b'B' * 8, ACCOUNT_ID, LOGIN_CHAR_ID, 5,
                                                 b'', 8, 1])
                link.send_message(recv_def(27), [trans, 11, 22, 0])
            elif ident == 10:  # select: the character's id, then its server
                link.send_message(recv_def(17), [trans, 2, 77, b'A' * 8, b'B' * 8, ACCOUNT_ID, SELECT_CHAR_ID, 5,
                                                 b'', 8, 1])
                link.send_message(recv_def(8), [trans, 7, GAME_ADDRESS, 0])
            elif ident == 41 and v[1] == 3:  # refused with the server's address record
                link.send_message(recv_def(8), [trans, 9, GAME_ADDRESS, 12])
            elif ident in (37, 41):
                n = self.travels
                self.travels += 1
                link.send_message(recv_def(9), [trans, 0x100 + n, 0x200 + n, GAME_ADDRESS, 0x300 + n])
            elif ident == 11:
                link.send_message(recv_def(26), [trans, [[0, 10], [10, 20], [11, 30], [200, 40]]])
            elif ident == 26:  # a friend request: a text answer longer than the name
                link.send_message(recv_def(4), [trans, [ord('k')] * 2047])
                link.send_message(recv_def(3), [trans, 0])
            elif ident == 12:
                link.send_message(recv_def(10), [trans, v[1], v[2], units('Kest')])
                link.send_message(recv_def(3), [trans, 0])
            elif ident == 27:  # an empty text answer keeps the name
                link.send_message(recv_def(4), [trans, []])
                link.send_message(recv_def(3), [trans, 0])
            elif ident == 9 and not name_acceptable(utf16(v[1])):
                link.send_message(recv_def(3), [trans, NAME_REFUSED])
            elif ident == 55:  # the paid rename is refused
                link.send_message(recv_def(3), [trans, 5])
            elif ident in (7, 9, 42):
                link.send_message(recv_def(3), [trans, 0])

    def answer_friend(self, link, ident, values):
        """A subclass's own answer to a message; True when it answered."""
        return False

    def sent(self, ident):
        return [v for i, v in self.seen if i == ident]


class FriendLoginServer(LoginServer):
    """The friend list's login server: an add by name is answered with
    message 10 (the contact's GUID) and then done, except for the name
    "Nob", which is refused with result 36; a request by GUID and a rename
    are done without more; the own status 1 is answered with the contact
    Orla's status (message 11) and map (message 32)."""

    @staticmethod
    def guid(name):
        return bytes([0x40 + sum(map(ord, name)) % 64] * 16)

    def answer_friend(self, link, ident, v):
        trans = v[0] if v else 0
        if ident == 26:
            name = utf16(v[3])
            if name == 'Nob':
                link.send_message(recv_def(3), [trans, 36])
                return True
            link.send_message(recv_def(10), [trans, v[1], self.guid(name), v[3]])
            link.send_message(recv_def(3), [trans, 0])
            return True
        if ident in (12, 27):
            link.send_message(recv_def(3), [trans, 0])
            return True
        if ident == 14:
            if v[0] == 1:
                link.send_message(recv_def(11), [2, self.guid('Orla'), units('Orla'), units('Orla Vane Jr')])
                link.send_message(recv_def(32), [120, 7, 1, 2, units('Orla')])
            return True
        return False


class GameServer:
    """The first connection answers the ping and frame query, reports an error
    and closes on the leave; the second stays after the leave until the
    client closes it; the third waits for the client to close."""

    def __init__(self):
        self.greetings = []
        self.frame_answers = []
        self.left = False
        self.early_connect = None
        self.held = None  # (message id, seconds until the client closed)
        self.peer = Peer(GAME, self.serve, count=3)

    def serve(self, link):
        self.greetings.append(link.greeting())
        link.accept_handshake()
        if len(self.greetings) == 3:
            return link.wait_closed()
        if len(self.greetings) == 2:
            d, _ = link.read_message()
            start = time.monotonic()
            closed = link.wait_closed()
            self.held = (d['id'], closed and time.monotonic() - start)
            return closed
        for ms in (40, 60, 6000):
            link.send_message(game_def(13), [ms])
        link.send_message(game_def(12), [])
        d, v = link.read_message()
        self.frame_answers.append((d['id'], v))
        link.send_message(game_def(11), [99])
        link.send_message(game_def(14), [7, 8, units('Harbour closes'), units('at dusk')])
        d, _ = link.read_message()
        self.left = d['id'] == 8
        # The next connection waits for this one to close.
        readable, _, _ = select.select([self.peer.listener], [], [], 0.5)
        self.early_connect = bool(readable)
        return True


class SocialServer:
    """A game server that forms a party and a guild around the player, with a
    few messages naming what does not exist, then marks the end with message
    307 and records the client's requests until the client closes."""

    GUID = bytes(range(0x40, 0x50))

    def __init__(self):
        self.requests = []  # (id, values)
        self.peer = Peer(GAME, self.serve)

    def serve(self, link):
        link.greeting()
        link.accept_handshake()

        def send(ident, values):
            link.send_message(game_def(ident), values)

        # Party 7 built and published with two players, a hero and a
        # henchman, then made the player's own with the leader's flag.
        send(465, [7])
        send(458, [7, 5, 3])
        send(458, [7, 6, 0])
        send(449, [7, 6, 40, 1, 2])
        send(446, [7, 30, units('Brannoc'), 1, 2])
        send(466, [7])
        send(433, [7, 1])
        # Names of what does not exist: each logged, nothing changes.
        send(458, [40, 1, 0])
        send(460, [7, 99])
        send(466, [7])
        send(478, [900])
        # The own guild with the player at rank 4 and three members; a
        # member of rank 9 has no count and is refused.
        send(288, [3, self.GUID, units('Ashen Lantern'), units('AL'), 40, 2, 1, 2, 3, 4, 5, 6, 7, 1, 100, 5, 6, 7, 2])
        send(279, [3, self.GUID, 4])
        for i, rank in enumerate((5, 3, 0, 9)):
            send(294, [units('acct-%d' % i), units(''), units(''), units('hi'), 0, 7, 1, 8, rank])
        send(307, [])
        while True:
            try:
                d, v = link.read_message()
            except EOFError:
                return True
            self.requests.append((d['id'], v))


class TradeServer:
    """A game server that opens a trade with partner player 5, then answers
    the client's trade requests: an offer is done and followed by the
    partner's item and gold, a submission is done, an acceptance is done and
    followed by the partner's acceptance and the exchange.  Records the
    client's messages until the client closes."""

    def __init__(self):
        self.requests = []  # (id, values)
        self.peer = Peer(GAME, self.serve)

    def serve(self, link):
        link.greeting()
        link.accept_handshake()

        def send(ident, values):
            link.send_message(game_def(ident), values)

        send(0, [5])
        while True:
            try:
                d, v = link.read_message()
            except EOFError:
                return True
            self.requests.append((d['id'], v))
            if d['id'] == 2:
                send(1, [0])
                send(4, [200, 7])
                send(3, [900])
            elif d['id'] == 3:
                send(1, [0])
            elif d['id'] == 7:
                send(1, [0])
                send(6, [])
                send(9, [])


class World(unittest.TestCase):
    def run_client(self, steps, game_port, game_peer=None, login=None):
        """The driver's lines and the login server after the steps."""
        test_gclogin.GcLogin.setUpClass()
        case = test_gclogin.GcLogin('test_full_login_and_the_account_requests')
        service = PortalService({'alice': ('old-secret', ['Alice-Vx'])})
        login = login or LoginServer()
        auth = Peer(3, login.serve)
        try:
            lines = case.drive('authsrv=127.0.0.1:%d' % auth.port, 'portal=127.0.0.1:%d' % service.port,
                               'port=%d' % game_port, 'dll=' + wine_path(case.dll), steps)
        finally:
            service.stop()
            self.assertTrue(auth.join(), 'login server still running')
            if game_peer:
                self.assertTrue(game_peer.join(), 'game server still running')
            test_gclogin.GcLogin.tearDownClass()
        self.assertEqual(auth.errors, [])
        if game_peer:
            self.assertEqual(game_peer.errors, [])
        return lines, login, lambda code: case.codes(lines, code)

    def test_failures_leave_the_state_unchanged(self):
        port = test_gclogin.GcLogin.closed_port(self)
        lines, login, records = self.run_client('login:alice:old-secret:Brannoc,travel:3,traveldefault,game', port)
        # Message 8 ends the travel with its error; the territory stays.
        t = records(29)
        self.assertEqual(struct.unpack_from('<IiIIi', t[0]), (12, 3, 5, 6, 9))
        self.assertEqual(t[0][56:80], GAME_ADDRESS)
        self.assertEqual(login.sent(41)[-1][4], 2)
        # Nobody listens on the game port: two retries, then code 30 with 5.
        self.assertEqual(struct.unpack_from('<I', records(30)[0])[0], 5)
        retries = [l for l in test_gclogin.GcLogin.logs(lines) if 'Retrying' in l]
        self.assertEqual(retries, ['Retrying game server connection'] * 2)
        self.assertEqual(records(31), [])

    def test_login_to_game_server(self):
        game = GameServer()
        steps = ('login:alice:old-secret:Brannoc,select:Orla,travel:2,travel:34,travel:66,travel:-2,'
                 'traveldefault,districts:1:2:3,game,seen:46,ping,game,game,create:Tamsin:80,create:Tam5in:80,'
                 'rename:Tamsin:Tamsin Vale,renamepaid:Orla:Orla Two,friend:Orla:Brann:3,friendid:Kest:4,'
                 'friendrename:Kestrel,delete:Orla,chars')
        lines, login, records = self.run_client(steps, game.peer.port, game.peer)

        # Select: the id from message 17, the server from message 8; the
        # character becomes the current one.
        sel = records(35)
        self.assertEqual(len(sel), 1)
        self.assertEqual(struct.unpack_from('<I', sel[0])[0], 0)
        self.assertEqual(sel[0][4:12].decode('utf-16-le'), 'Orla')
        self.assertEqual(sel[0][44:60], SELECT_CHAR_ID)
        self.assertEqual(sel[0][60:84], GAME_ADDRESS)
        self.assertEqual(struct.unpack_from('<I', sel[0], 84)[0], 7)
        after = lines[lines.index(next(l for l in lines if l.startswith('code 35 '))) + 1:]
        self.assertEqual(next(l for l in after if l.startswith('code ')), 'code 43 0 01000000')

        # Travel: game types 2, 34 and 66 with message 37, -2 and the default with 41.
        travels = [(i, v) for i, v in login.seen if i in (37, 41)]
        self.assertEqual([(i, v[1] - (1 << 32) if v[1] >> 31 else v[1]) for i, v in travels],
                         [(37, 2), (37, 34), (37, 66), (41, -2), (41, 11)])
        self.assertEqual(travels[0][1][2:], [5, 6, 2, bytes(range(0xE0, 0xF0))])  # b, c, territory, extra
        self.assertEqual(travels[3][1][2:], [5, 6, 2, 99])
        self.assertEqual(travels[4][1][2:], [0, 0, 2, 0])
        t = records(29)
        self.assertEqual(len(t), 5)
        result, a, b, c, territory, d = struct.unpack_from('<IiIIiI', t[0])
        self.assertEqual((result, a, b, c, territory, d), (0, 0x100, 0x200, 6, 2, 99))
        self.assertEqual(t[0][24:40], SELECT_CHAR_ID)
        self.assertEqual(t[0][56:80], GAME_ADDRESS)
        self.assertEqual(struct.unpack_from('<I', t[4], 80)[0], 0x304)

        # Districts: every pair adds to the total, indices of 11 or more only there.
        self.assertEqual(login.sent(11)[0][1:], [1, 3, 2])  # sent as a, c, b
        dist = struct.unpack('<16I', records(27)[0])
        self.assertEqual(dist[:5], (0, 1, 2, 3, 100))
        self.assertEqual((dist[5], dist[15]), (10, 20))

        # The game connection: the 64-byte greeting with the request's values
        # and the kept identifiers, code 30 with result 0, ping and frame
        # query answered.
        self.assertEqual(len(game.greetings), 3)
        g = game.greetings[0]
        words = struct.unpack_from('<6I', g)
        self.assertEqual(words[0], 0x000C0500)
        self.assertEqual(words[3:], (0x104, 0x204, 0x304))
        self.assertEqual(g[24:40], ACCOUNT_ID)
        self.assertEqual(g[40:56], SELECT_CHAR_ID)
        self.assertEqual(struct.unpack_from('<2I', g, 56), (0xD0D0, 0xE0E0))
        self.assertEqual(game.greetings[1], g)
        conn = records(30)
        self.assertEqual(len(conn), 3)
        self.assertEqual(len(conn[0]), 48)
        self.assertEqual(struct.unpack_from('<3I', conn[0]), (0, 0x104, 0x204))
        self.assertEqual(conn[0][12:36], GAME_ADDRESS)
        self.assertEqual(struct.unpack_from('<3I', conn[0], 36), (0x304, 0xD0D0, 0xE0E0))
        self.assertEqual(struct.unpack_from('<I', conn[1])[0], 0)
        self.assertEqual(len(records(162)), 3)
        self.assertIn('step ping 60 50', lines)
        self.assertEqual(game.frame_answers, [(9, [40])])  # no frames drawn: 40
        text = records(46)[0]
        self.assertEqual(len(text), 2056)
        self.assertEqual(struct.unpack_from('<2I', text), (7, 8))
        self.assertEqual(text[8:36].decode('utf-16-le'), 'Harbour closes')

        # The second connect left the first server with message 8 and waited
        # for its close; the loss reports the server's error of message 11.
        self.assertTrue(game.left)
        self.assertFalse(game.early_connect)
        self.assertEqual(records(31), [struct.pack('<I', 99), struct.pack('<I', 1)])
        order = [l.split()[1] for l in lines if l.split()[:2] in (['code', '30'], ['code', '31'])]
        self.assertEqual(order, ['30', '31', '30', '31', '30'])
        # A server that stays after message 8 is closed by the client about
        # 4 s later.
        self.assertEqual(game.held[0], 8)
        self.assertGreater(game.held[1], 3.0)

        # Characters: create keeps 64 appearance bytes; a refused rename
        # changes nothing; deleting the current character clears it at once.
        self.assertEqual(records(33), [struct.pack('<I', 0) + 'Orla'.encode('utf-16-le').ljust(40, b'\0')])
        create = login.sent(9)[0]
        self.assertEqual((utf16(create[1]), len(create[2])), ('Tamsin', 64))
        self.assertEqual(struct.unpack_from('<II', records(36)[0]), (0, 64))
        # A name the server's rules refuse is refused whatever the client sent.
        self.assertEqual(utf16(login.sent(9)[1][1]), 'Tam5in')
        self.assertEqual(struct.unpack_from('<I', records(36)[1])[0], NAME_REFUSED)
        self.assertEqual(struct.unpack_from('<I', records(37)[0])[0], 0)
        self.assertEqual(struct.unpack_from('<I', records(203)[0])[0], 5)
        self.assertIn('step delete Orla current -', lines)
        self.assertEqual([l for l in lines if l.startswith('char ')],
                         ['char Brannoc 0 3', 'char Orla 3600 4', 'char Tamsin Vale 0 0'])

        # Friends: a 2047-unit text answer lands as 19 units; message 10's
        # own code 38, then the request's; an empty text keeps the name.
        self.assertEqual(login.sent(26)[0][1:], [3, units('Orla'), units('Brann')])
        friends = records(38)
        self.assertEqual(len(friends), 3)
        self.assertEqual(friends[0][64:104].decode('utf-16-le').rstrip('\0'), 'k' * 19)
        self.assertEqual(friends[1][64:72].decode('utf-16-le'), 'Kest')
        self.assertEqual(friends[2][24:32].decode('utf-16-le'), 'Kest')
        self.assertEqual(friends[2][8:11], bytes([0xF0, 0xF1, 0xF2]))
        self.assertEqual(records(39)[0][20:34].decode('utf-16-le'), 'Kestrel')

    def test_party_and_guild_over_the_game_connection(self):
        game = SocialServer()
        steps = ('ui,login:alice:old-secret:Brannoc,travel:3,traveldefault,game,uiwait:100000dd,social,'
                 'party:leave,party:launch,guild:text0,guild:text1')
        lines, _, _ = self.run_client(steps, game.peer.port, game.peer)
        ui = [l.split()[1] for l in lines if l.startswith('ui ')]
        # The party built between 465 and 466 arrives whole, without a
        # message for each member; then it becomes the own party.
        self.assertEqual(ui[:2], ['10000112', '10000120'])
        self.assertIn('100000c9', ui)  # guild info
        self.assertEqual(ui.count('100000d6'), 3)  # three members added, the fourth refused
        self.assertIn('social party 7 players 2 members 4 leader 1', lines)
        self.assertIn('social guild 3 rank 4 members 3 officers 2', lines)
        logs = test_gclogin.GcLogin.logs(lines)
        for text in ('Party: player add names party 40', 'Party: player flag names player 99, not in party 7',
                     'Party: party 7 finished while 0 is being built', 'Party: search message 478 names entry 900',
                     'Guild: message 294 carries rank 9'):
            self.assertTrue(any(text in l for l in logs), text)
        # Leave (two players and more), launch as leader; the guild text of
        # kind 0 needs rank 5 and is refused locally, kind 1 goes.
        self.assertEqual([i for i, _ in game.requests], [160, 150, 179])
        self.assertEqual(game.requests[2][1][0], 71)  # the tag
        self.assertEqual(utf16(game.requests[2][1][1]), 'Muster')
        self.assertEqual(game.requests[2][1][2], 1)
        self.assertIn('100000dc', ui[ui.index('100000dd'):])  # the refusal's notice

    def test_friend_list_against_the_login_server(self):
        port = test_gclogin.GcLogin.closed_port(self)
        login = FriendLoginServer()
        steps = ('ui,login:alice:old-secret:Brannoc,friends,fl:local:Tamsin:Tam:3,fl:add:Orla Vane:Orla:1,wait:38,'
                 'fl:add:Nobody:Nob:1,fl:status:1,wait:40,flist,fl:category:Orla:2,fl:rename:Orla:Orla Two,'
                 'fl:add:Kest:Kest:1,wait:38,fl:remove:Kest,flist,fl:shutdown,flist')
        lines, login, _ = self.run_client(steps, port, login=login)
        guid = FriendLoginServer.guid
        # The local entry never reaches the server; the others go by name,
        # then by GUID (move and removal) and the rename by GUID.
        self.assertEqual([(v[1], utf16(v[2]), utf16(v[3])) for v in login.sent(26)],
                         [(1, 'Orla Vane', 'Orla'), (1, 'Nobody', 'Nob'), (1, 'Kest', 'Kest')])
        self.assertEqual([(v[1], v[2]) for v in login.sent(12)], [(2, guid('Orla')), (0, guid('Kest'))])
        self.assertEqual([(v[1], utf16(v[2])) for v in login.sent(27)], [(guid('Orla'), 'Orla Two')])
        self.assertEqual([v[0] for v in login.sent(14)], [1, 0])
        # After the adds and the notifications: the contact's GUID, status
        # and map from the server; the refused add left nothing.
        lists = [i for i, l in enumerate(lines) if l.startswith('friends status ')]
        self.assertEqual(len(lists), 3)
        first = [l for l in lines[:lists[0]] if l.startswith('friend ')]
        self.assertEqual(first, ['friend 1 3 1 0 Tam/Tamsin', 'friend 2 1 2 120 Orla/Orla Vane Jr'])
        self.assertEqual(lines[lists[0]], 'friends status 1')
        # Moved to the ignored category (its map cleared), renamed, and Kest
        # added and removed again.
        second = [l for l in lines[lists[0]:lists[1]] if l.startswith('friend ')]
        self.assertEqual(second, ['friend 1 3 1 0 Tam/Tamsin', 'friend 2 2 2 0 Orla Two/Orla Vane Jr'])
        # The shutdown sent status 0 and emptied the list.
        self.assertEqual([l for l in lines[lists[1] + 1:lists[2] + 1] if l.startswith('friend')], ['friends status 4'])
        ui = [l.split()[1] for l in lines if l.startswith('ui ')]
        self.assertEqual(ui.count('10000085'), 3)  # Tam, Orla, Kest added
        self.assertEqual(ui.count('10000086'), 1)  # the refused add
        self.assertEqual(ui.count('10000087'), 1)  # Kest removed
        self.assertEqual(ui.count('10000088'), 1)  # the rename's result

    def test_trade_session_over_the_game_connection(self):
        game = TradeServer()
        steps = ('ui,login:alice:old-secret:Brannoc,travel:3,traveldefault,game,uiwait:10000160,'
                 'trade:offer:100:3,uiwait:1000015e,trade:offer:101:300,trade:submit:50,uicount:10000166:2,'
                 'trade:state,trade:accept,uiwait:1000015f,trade:state')
        lines, _, _ = self.run_client(steps, game.peer.port, game.peer)
        # The client answers the opening with the partner; an offer above
        # the wire's byte is refused before it is sent.
        self.assertEqual(game.requests, [(0, [5]), (2, [100, 3]), (3, [50]), (7, [])])
        self.assertIn('step trade offer refused', lines)
        states = [l for l in lines if l.startswith('trade flags')]
        self.assertEqual(states, ['trade flags 3 pending 0 mine 50 100x3 partner 900 200x7',
                                  'trade flags 0 pending 0 mine 0 partner 0'])
        ui = [l.split()[1] for l in lines if l.startswith('ui ')]
        self.assertEqual(ui[ui.index('10000160'):],
                         ['10000160', '10000102', '10000166', '1000015e', '10000166', '10000166', '10000161',
                          '10000103', '1000015f'])


if __name__ == '__main__':
    unittest.main(verbosity=2)
