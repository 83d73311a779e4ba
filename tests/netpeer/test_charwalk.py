#!/usr/bin/env python3
"""The character client's requests as a game server reads them: a walking
session of the controlled character (vxnetdrv walk) on a map of straight
lines, every client message encoded by the client's codec and decoded here by
the peer's definitions of the message catalogue."""
import math
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxpeer import CATALOG, decode, run_driver, utf16  # noqa: E402

GAME = 0


def f32(value):
    """A float field's bits as the server reads them."""
    return struct.unpack('<f', struct.pack('<I', value))[0]


def vec2(raw):
    return struct.unpack('<2f', raw)


class CharWalk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        rc, lines = run_driver('walk')
        cls.rc, cls.lines = rc, lines
        # (step, message id, values) of every message, in order.
        cls.sent = []
        step = None
        for line in lines:
            if line.startswith('step '):
                step = line[5:]
            elif line.startswith('wire '):
                wire = bytes.fromhex(line[5:])
                defn, values, used = decode(CATALOG, GAME, 'send', wire)
                assert used == len(wire), line
                cls.sent.append((step, defn['id'], values))
            elif line.startswith('prefs '):
                cls.prefs = bytes.fromhex(line[6:])
            elif line.startswith('stopped '):
                cls.stopped = f32(int(line.split()[1]))

    def messages(self, step, ident=None):
        return [(i, v) for s, i, v in self.sent if s == step and (ident is None or i == ident)]

    def test_driver_ran(self):
        self.assertEqual(self.rc, 0, self.lines)
        self.assertEqual(self.lines[-1], 'end')

    def test_facing_reports(self):
        # Back to +x after a sideways walk; an endless turn left and its stop
        # at the angle reached; nothing after walking to a point; a half turn.
        facings = [(f32(v[0]), f32(v[1])) for s, i, v in self.sent if i == 62]
        self.assertEqual(len(facings), 4)
        self.assertEqual(facings[0], (0.0, 1.0))
        self.assertEqual(facings[1], (-math.inf, 1.0))
        self.assertEqual(facings[2], (self.stopped, 1.0))
        self.assertAlmostEqual(self.stopped, -0.3 * 2.0943952, delta=0.03)
        self.assertAlmostEqual(facings[3][0], math.pi, places=6)
        self.assertEqual(facings[3][1], 1.0)
        self.assertEqual(self.messages('point', 62), [])

    def test_walk_requests(self):
        # The sideways step: position, step vector and movement code 8.
        (ident, v), = self.messages('sideways', 59)
        self.assertEqual(vec2(v[0]), (100.0, 100.0))
        self.assertEqual((v[1], vec2(v[2]), v[3]), (0, (0.0, 1.0), 8))
        (ident, v), = self.messages('point', 60)
        self.assertEqual((vec2(v[0]), v[1]), ((100.0, 600.0), 0))
        # Sideways to the left at twice the speed: code 7.
        walks = self.messages('requests', 59)
        self.assertEqual(len(walks), 1)
        self.assertEqual((vec2(walks[0][1][2]), walks[0][1][3]), ((2.0, 0.0), 7))
        # The point off the map's upper bound sends nothing.
        self.assertEqual(self.messages('requests', 60), [])

    def test_requests_of_every_field_kind(self):
        got = [(i, v) for i, v in self.messages('requests') if i != 59]
        ids = [i for i, _ in got]
        self.assertEqual(ids, [70, 20, 36, 41, 52, 67, 190, 84])
        values = dict(got)
        self.assertEqual(vec2(values[70][0]), (250.5, 9999.0))
        self.assertEqual(values[70][1], 2)
        self.assertEqual(values[20], [struct.pack('<I', 12), struct.pack('<I', 40)])
        self.assertEqual(values[36], [struct.pack('<I', 40), 1])  # the announce byte
        self.assertEqual(values[41][0], 7)
        self.assertEqual(struct.unpack('<3I', values[41][1]), (0x00010002, 0x00030004, 0x00050006))
        self.assertEqual((values[52][0], utf16(values[52][1]), utf16(values[52][2])), (9, 'Harbour Watch', 'HW'))
        self.assertEqual(values[67], [b'\x01\x02\x03'])
        self.assertEqual((utf16(values[190][0]), values[190][1]), ('Orla', 2))
        self.assertEqual(values[84], [6, 2])  # the look variant + 1

    def test_character_preferences_arrive_as_the_client_holds_them(self):
        # One message 67 carrying the whole block, byte for byte; the
        # oversized block sends nothing.
        self.assertGreater(len(self.prefs), 2)
        self.assertEqual(self.messages('prefs'), [(67, [self.prefs])])


if __name__ == '__main__':
    unittest.main(verbosity=2)
