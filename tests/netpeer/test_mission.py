#!/usr/bin/env python3
"""Map entry end to end under Wine: the mission client asks the login server of
our own for a game server, connects to the map server it is given (a game
server of our own on 127.0.0.1), follows the entry messages, answers the map
loads it cannot make, keeps its reconnect record when the connection drops,
and deletes only the map's own archive file, never one the server names.
Ids that name nothing (an item's file 0, manifest ids 0 or wrapped, a player
id out of range) are logged and dropped, and the connection carries on."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_gclogin  # noqa: E402
from test_gclogin import PortalService, wine_path  # noqa: E402
from test_world import ACCOUNT_ID, GAME_ADDRESS, LoginServer, game_def  # noqa: E402
from vxpeer import Peer  # noqa: E402

GAME = 0
# The login server's first travel answer names server 0x100 and map 0x200
# (512, a map the player stays on: its reconnect record is kept).
SERVER_ID, MAP_ID, EXTRA = 0x100, 0x200, 0x300
MAP_OWN_FILE = 132768   # the map table's file of map 512
SERVER_NAMED_FILE = 4242


def u32(value):
    return struct.pack('<I', value)


def manifest(ids):
    """Manifest bytes as the server writes them: u16 count, u32 first id, then
    a u32 step (code 255) for each further id, wrapping at 32 bits."""
    out = struct.pack('<HI', len(ids), ids[0])
    for prev, cur in zip(ids, ids[1:]):
        out += bytes([255]) + struct.pack('<I', (cur - prev) & 0xFFFFFFFF)
    return out


def map_load(file_id):
    """Message 404: the file, a position, a rotation byte, the server time."""
    return [file_id, struct.pack('<2f', 10.0, 20.0), 0, 128, 0, bytes(8)]


class MapServer:
    """Privileges and the map entry, two map loads the client cannot make
    (it has no windows), map ready, then the connection ends."""

    def __init__(self):
        self.greeting = None
        self.seen = []  # (id, values) of the client's messages
        self.peer = Peer(GAME, self.serve)

    def read(self, link):
        d, v = link.read_message()
        self.seen.append((d['id'], v))
        return d['id']

    def serve(self, link):
        self.greeting = link.greeting()
        link.accept_handshake()
        link.send_message(game_def(365), [2])
        link.send_message(game_def(408), [u32(3), MAP_ID, 0, 2, 4, 0])
        self.read(link)                       # 143, the languages
        # Hostile values, each logged and dropped: an item's file id 0, two
        # manifests whose ids name no file (a first id 0; a step wrapping to
        # 0, then one into the old-version space), an entry naming a player
        # id the character client cannot hold.  The connection stays: the
        # loads below are still answered.
        link.send_message(game_def(349), [5, 0, 2, 1, 2, 0, 0, 0, 10])
        link.send_message(game_def(314), [5, 0])
        for ids in ([0, 1, 300], [0x7FFFFFF0, 0, 0x80000000, 2]):
            link.send_message(game_def(407), [1])
            link.send_message(game_def(405), [manifest(ids)])
            link.send_message(game_def(406), [2, 6, 1])
        link.send_message(game_def(408), [u32(0x30000005), MAP_ID, 0, 2, 4, 0])
        link.send_message(game_def(404), map_load(SERVER_NAMED_FILE))
        self.read(link)                       # 138
        link.send_message(game_def(404), map_load(MAP_OWN_FILE))
        self.read(link)                       # 138
        link.send_message(game_def(397), [])
        link.close()
        return True


# The map server's new connect target (message 420): another server on the
# same address (the driver's port is every game server's), map 513 kept.
NEW_SERVER_ID, NEW_MAP_ID, NEW_EXTRA = 0x110, 0x201, 0x330


class RetargetServer:
    """The first connection enters map 512, makes it ready and then names a
    new connect target; the second enters the new map, makes it ready and
    ends."""

    def __init__(self):
        self.greetings = []
        self.seen = []
        self.peer = Peer(GAME, self.serve, count=2)

    def serve(self, link):
        self.greetings.append(link.greeting())
        link.accept_handshake()
        first = len(self.greetings) == 1
        map_id = MAP_ID if first else NEW_MAP_ID
        link.send_message(game_def(408), [u32(3), map_id, 0, 2, 4, 0])
        d, v = link.read_message()            # 143, the languages
        self.seen.append((d['id'], v))
        link.send_message(game_def(397), [])
        if first:
            link.send_message(game_def(420), [GAME_ADDRESS, NEW_SERVER_ID, 0xFD, NEW_MAP_ID, 1, NEW_EXTRA])
            # The client leaves this server for the new one.
            return link.wait_closed()
        link.close()
        return True


class GameFrameServer:
    """The map entry as the Game frame sees it: entered, a map load the client
    cannot make, then the character's agent reporting; in the game a travel
    goes to the party's request; the client leaves."""

    def __init__(self):
        self.seen = []
        self.peer = Peer(GAME, self.serve)

    def serve(self, link):
        link.greeting()
        link.accept_handshake()
        link.send_message(game_def(408), [u32(3), MAP_ID, 0, 2, 4, 0])
        d, v = link.read_message()            # 143, the languages
        self.seen.append((d['id'], v))
        link.send_message(game_def(404), map_load(MAP_OWN_FILE))
        d, v = link.read_message()            # 138: not loaded
        self.seen.append((d['id'], v))
        link.send_message(game_def(170), [0])  # the agent reports
        d, v = link.read_message()            # the travel request
        self.seen.append((d['id'], v))
        return link.wait_closed()


def drive_to_map(test, game, steps):
    """The driver's lines after alice logs in, selects Orla and runs the
    steps, with the login server of our own and the map server `game` (its
    `peer` on the layer's port); (lines, login server)."""
    test_gclogin.GcLogin.setUpClass()
    case = test_gclogin.GcLogin('test_full_login_and_the_account_requests')
    service = PortalService({'alice': ('old-secret', ['Alice-Vx'])})
    login = LoginServer()
    auth = Peer(3, login.serve)
    try:
        lines = case.drive('authsrv=127.0.0.1:%d' % auth.port, 'portal=127.0.0.1:%d' % service.port,
                           'port=%d' % game.peer.port, 'dll=' + wine_path(case.dll),
                           'login:alice:old-secret:Brannoc,select:Orla,' + steps)
    finally:
        service.stop()
        test.assertTrue(auth.join(), 'login server still running')
        test.assertTrue(game.peer.join(), 'map server still running')
        test_gclogin.GcLogin.tearDownClass()
    test.assertEqual(auth.errors, [])
    test.assertEqual(game.peer.errors, [])
    return lines, login


class Mission(unittest.TestCase):
    def test_map_entry(self):
        game = MapServer()
        steps = ('putfile:%d,putfile:%d,mission:6:%d,missionleft,hasfile:%d,hasfile:%d'
                 % (SERVER_NAMED_FILE, MAP_OWN_FILE, MAP_ID, SERVER_NAMED_FILE, MAP_OWN_FILE))
        lines, login = drive_to_map(self, game, steps)

        # The travel message: game type 6 to map 512, district 0, the current
        # territory (2), language -1 as the request's last word.
        travel = [v for i, v in login.seen if i in (37, 41)]
        self.assertEqual(len(travel), 1)
        self.assertEqual(travel[0][1:5], [6, MAP_ID, 0, 2])
        self.assertEqual(travel[0][5], 0xFFFFFFFF)

        # The map server's greeting carries the answer's server, map and
        # extra value, the character key the mission client holds (the
        # request made it the current one) and the request flag 0.
        words = struct.unpack_from('<6I', game.greeting)
        self.assertEqual(words[3:], (SERVER_ID, MAP_ID, EXTRA))
        self.assertEqual(game.greeting[24:40], ACCOUNT_ID)
        self.assertEqual(game.greeting[40:56], bytes([0xC1, 0xC2, 0xC3]) + bytes(13))
        self.assertEqual(struct.unpack_from('<I', game.greeting, 60)[0], 0)

        # Entered: map 512 as an outpost, player 3, district 2, language 4,
        # developer; the languages sent, each failed load answered with 138.
        self.assertIn('step mission entered %d 0 3 2 4 1' % MAP_ID, lines)
        logged = '\n'.join(line for line in lines if line.startswith('log '))
        for text in ('ItemFile: item 5 names file id 0, dropped', 'Manifest: 1 ids that name no file dropped',
                     'Manifest: 2 ids that name no file dropped', 'Enter map (408): player id 0x30000005 refused'):
            self.assertIn(text, logged)
        self.assertEqual(game.seen, [(143, [3, 2]), (138, []), (138, [])])

        # The connection ended with the record armed: it is kept for the
        # return; the map is left.
        self.assertIn('step mission left 877 record yes', lines)
        # The file the server named stays; the map's own file goes so that
        # it downloads again.
        self.assertIn('step file %d yes' % SERVER_NAMED_FILE, lines)
        self.assertIn('step file %d no' % MAP_OWN_FILE, lines)

    def test_retarget_keeps_the_reconnect_record(self):
        # The new target's map is one the player stays on: once it is ready
        # the record names it, as on a direct road, although the old
        # connection's end reset the modules in between.
        game = RetargetServer()
        lines, _ = drive_to_map(self, game, 'mission:6:%d,missionmap:%d,missionleft' % (MAP_ID, NEW_MAP_ID))
        self.assertEqual(game.peer.results, [True, True])

        # The second greeting carries the new target's server, map and extra
        # value.
        self.assertEqual(len(game.greetings), 2)
        self.assertEqual(struct.unpack_from('<6I', game.greetings[1])[3:], (NEW_SERVER_ID, NEW_MAP_ID, NEW_EXTRA))
        self.assertIn('step mission entered %d 0 3 2 4 0' % NEW_MAP_ID, lines)
        self.assertEqual([i for i, _ in game.seen], [143, 143])
        self.assertIn('step mission left 877 record yes', lines)


class GameFrame(unittest.TestCase):
    def test_connecting_loading_and_the_game_view(self):
        # The pre-game's play: the Game frame travels through the program's
        # own links, the mission client connects (the loading screen replaces
        # the wait), the failed map load leaves the loading screen, and the
        # agent's report brings the game view, which ends the loading screen.
        game = GameFrameServer()
        # In the game, travel to the last outpost is the party's request (176,
        # in game); no wait dialog, no second request to the login server.
        lines, login = drive_to_map(self, game, 'gameframe,play:%d,uistate:7,uistate:8,uimsg:10000179' % MAP_ID)
        self.assertIn('step gameframe state 5', lines)
        children = [line for line in lines if line.startswith('gamechild ')]
        self.assertEqual(children, ['gamechild 5 create', 'gamechild 13 create', 'gamechild 0 create',
                                    'gamechild 6 create', 'gamechild 0 msg 70'])
        self.assertIn('step uistate 7', lines)
        self.assertIn('step uistate 8', lines)
        # One travel request, to the character's last map.
        travel = [v for i, v in login.seen if i in (37, 41)]
        self.assertEqual(len(travel), 1)
        self.assertEqual(travel[0][2], MAP_ID)
        # The languages, then the map load refused.
        self.assertEqual([i for i, _ in game.seen], [143, 138, 176])
        self.assertEqual(game.seen[2][1], [1])


if __name__ == '__main__':
    unittest.main(verbosity=2)
