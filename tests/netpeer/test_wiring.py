#!/usr/bin/env python3
"""The program's own wiring end to end under Wine: after the mission client
has entered a game map on a map server of our own, the character client names
the player's agent as the controlled one, the agent view (started on the
program's own hooks and services) shows it, and a skill of its bar goes out to
the server.  With the character links' old stand-ins (no player, no map) the
controlled agent was 0 and every skill use was refused as not a game map."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_gclogin import units  # noqa: E402
from test_mission import drive_to_map  # noqa: E402
from test_world import game_def  # noqa: E402
from vxpeer import Peer  # noqa: E402

GAME = 0
MAP_ID = 0x200
PLAYER, AGENT = 3, 7
PLAYER_CLASS = 0x30000000 | PLAYER  # a player's class word
SKILL = 1  # a usable skill of the table (type 25), sent as client message 68


def u32(value):
    return struct.pack('<I', value)


def f32(*values):
    return struct.pack('<%df' % len(values), *values)


def create_agent():
    """Message 32: a standing character agent of definition 1, at the origin:
    no map is loaded, so the world is that point."""
    return [AGENT, PLAYER_CLASS, 1, 0, f32(0.0, 0.0), 0, f32(1.0, 0.0), 0, f32(300.0), f32(1.0),
            struct.unpack('<I', f32(20.0))[0], 0, 0, 0, 0, 0, 0, f32(0.0, 0.0), f32(0.0, 0.0), 0, 0,
            f32(0.0, 0.0), 0]


class MapServer:
    """The map entry as a game map for player 3, the player's record and
    character agent 7 with skill 1 in its bar's first slot, then every client message until
    the skill use."""

    def __init__(self):
        self.seen = []  # (id, values) of the client's messages
        self.peer = Peer(GAME, self.serve)

    def serve(self, link):
        link.greeting()
        link.accept_handshake()
        link.send_message(game_def(365), [2])
        link.send_message(game_def(408), [u32(PLAYER), MAP_ID, 1, 2, 4, 0])
        link.send_message(game_def(88), [PLAYER, u32(AGENT), 0, 0, 8, 0, units('Orla')])
        link.send_message(game_def(32), create_agent())
        link.send_message(game_def(217), [u32(AGENT), u32(SKILL), u32(0), 1])
        while True:
            d, v = link.read_message()
            self.seen.append((d['id'], v))
            if d['id'] in (37, 68):
                link.close()
                return True


class Wiring(unittest.TestCase):
    def test_controlled_agent_and_skill_use_on_a_game_map(self):
        game = MapServer()
        lines, _ = drive_to_map(self, game, 'views,mission:6:%d,controlled,skill:0' % MAP_ID)

        # A game map (kind 1) for player 3.
        self.assertIn('step mission entered %d 1 %d 2 4 1' % (MAP_ID, PLAYER), lines)
        # The player's agent is the controlled one and has its character view.
        controlled = [l for l in lines if l.startswith('step controlled ')]
        self.assertEqual(len(controlled), 1, lines)
        self.assertTrue(controlled[0].startswith('step controlled %d view yes' % AGENT), controlled)
        # Sent (0), and the server reads skill 1, copy 0, no target.
        self.assertIn('step skill 0', lines)
        uses = [v for i, v in game.seen if i == 68]
        self.assertEqual(len(uses), 1, game.seen)
        self.assertEqual(uses[0][:2], [SKILL, 0])


if __name__ == '__main__':
    unittest.main(verbosity=2)
