#!/usr/bin/env python3
"""The compass on the road of `make run`: in the demo map the player draws
a stroke on the game view's compass and clicks a ping on it, both south-west
of the character, at negative map coordinates.  The game
server sees each batch of the stroke (message 41) at the map points drawn
and has a party member (the scenario's player 4) draw it again (144) and
ping the clicked point back in the member's colour (145).  The client's log
says where the member's stroke and ping landed on its compass.

The driver is test_run's; the servers listen on addresses of their own, so
the roads may run side by side."""
import math
import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxrun  # noqa: E402
from test_run import RoadDriver, road_hosts, wait_for  # noqa: E402

MEMBER = 4
CHARACTER_AT = (0.0, -1500.0)   # the game server's player agent (vxrun.create_agent)
MAP_UNITS = 96                  # world units per stroke or ping unit
WORLD_PER_DIAL = 4500 / 0.40625  # world units across the dial's side
HEIGHT_PER_WIDTH = 1.1          # the compass's frame: its dial is the top square
STROKE_LINE = re.compile(r'Compass: stroke (\d+) of player (\d+) showed (\d+) knots from '
                         r'\((-?\d+), (-?\d+)\) to \((-?\d+), (-?\d+)\)')
PING_LINE = re.compile(r'Compass: ping at \((-?\d+), (-?\d+)\) in colour ([0-9A-F]{8})')


def knots(event):
    """A message's packed knots as signed map units."""
    raw = bytes.fromhex(event['fields'][-1])
    return [struct.unpack_from('<hh', raw, at) for at in range(0, len(raw), 4)]


class CompassRoad(RoadDriver):
    hosts = road_hosts(46)
    prefix = 'wine-road-compass'
    scenario = 'compass-scenario.json'

    def test_strokes_and_pings_go_round_the_party(self):
        self.drive(self.road)

    def dial(self, window):
        """The compass dial's centre and side on the screen: the game view's
        form places the compass frame, which keeps its place and height and
        narrows to 1/1.1 of its height; the dial is its top square."""
        left, top, right, bottom = self.place(self.size(window), [('GmView', 'Compass')])
        side = min(right - left, (bottom - top) / HEIGHT_PER_WIDTH)
        return (left + side / 2, top + side / 2), side

    def road(self, run):
        window, _, supervisor = self.log_in()
        self.stand(window)

        # The character stands where the game server put it, at (0, -1500)
        # facing east, and the camera looks along its facing: the compass is
        # centred there and turned so that east is up.
        centre, facing = CHARACTER_AT, (1.0, 0.0)
        (cx, cy), side = self.dial(window)

        def screen(world):
            """A world point's pixel on the screen (y down)."""
            wx, wy = (world[0] - centre[0]) / WORLD_PER_DIAL, (world[1] - centre[1]) / WORLD_PER_DIAL
            e = facing[1] * wx - facing[0] * wy
            f = facing[0] * wx + facing[1] * wy
            return int(round(cx + e * side)), int(round(cy - f * side))

        def world(pixel):
            """The world point the compass puts under a pixel."""
            e, f = (pixel[0] - cx) / side, (cy - pixel[1]) / side
            return (centre[0] + (facing[1] * e + facing[0] * f) * WORLD_PER_DIAL,
                    centre[1] + (facing[1] * f - facing[0] * e) * WORLD_PER_DIAL)

        def near(knot, point):
            """A knot (map units) within one unit of a world point."""
            return abs(knot[0] * MAP_UNITS - point[0]) <= MAP_UNITS and abs(knot[1] * MAP_UNITS - point[1]) <= MAP_UNITS

        # A stroke from 3000 units west and 1500 south of the character to
        # 1500 west and 3000 south, inside the dial's ring: negative map
        # coordinates both ways (the character stands near (0, -1500)).
        begin = (centre[0] - 3000, centre[1] - 1500)
        end = (centre[0] - 1500, centre[1] - 3000)
        path = [(begin[0] + (end[0] - begin[0]) * t / 8, begin[1] + (end[1] - begin[1]) * t / 8) for t in range(9)]
        self.xdotool('mousemove', '--window', window, *screen(path[0]))
        self.xdotool('mousedown', 1)
        # The stroke goes out while it is drawn: moving on along its line
        # until the first batch has left (each move a knot once 25 ms have
        # passed on the client's clock, however busy the machine).
        moves = iter(range(1 << 30))
        wait_for('the first batch of the stroke', lambda: self.xdotool(
            'mousemove', '--window', window, *screen(path[1 + next(moves) % 3]))[0] or self.received('game', (41,)),
            120)
        for p in path[4:]:
            self.xdotool('mousemove', '--window', window, *screen(p))
        # Kept beside the build's test data, for a look at the stroke drawn.
        self.kept('stroke')
        self.xdotool('mouseup', 1)

        # The party member draws every batch again as its own stroke of the
        # same id; once it has faded (no knot came for its last five seconds,
        # so the player's stroke has ended), the client's log says the
        # compass showed every knot, from the press to the release.
        shown = wait_for('the member\'s stroke in the log', lambda: [
            m for m in STROKE_LINE.finditer(self.client_log()) if int(m.group(2)) == MEMBER], 120)
        sent = self.received('game', (41,))
        stroke = sent[0]['fields'][0]
        self.assertEqual({e['fields'][0] for e in sent}, {stroke}, sent)
        self.assertLessEqual(max(len(knots(e)) for e in sent), 16, sent)
        drawn = [k for e in sent for k in knots(e)]
        echoed = self.sent('game', (144,))
        self.assertEqual([(e['fields'][0], e['fields'][1]) for e in echoed], [(MEMBER, stroke)] * len(sent))
        self.assertEqual([k for e in echoed for k in knots(e)], drawn)
        self.assertEqual({int(m.group(1)) for m in shown}, {stroke})
        self.assertEqual(sum(int(m.group(3)) for m in shown), len(drawn), [m.group(0) for m in shown])

        # Each knot lies on the drawn line, between its ends, at negative
        # coordinates; the first is the press, the last the release, each
        # within a map unit of the world point under the pixel; the member's
        # stroke landed there.
        pressed, released = world(screen(begin)), world(screen(end))
        dx, dy = released[0] - pressed[0], released[1] - pressed[1]
        span = math.hypot(dx, dy)
        for x, y in drawn:
            wx, wy = x * MAP_UNITS - pressed[0], y * MAP_UNITS - pressed[1]
            along = (wx * dx + wy * dy) / span
            across = (wx * dy - wy * dx) / span
            self.assertLess(abs(across), 1.5 * MAP_UNITS, (drawn, pressed, released))
            self.assertTrue(-1.5 * MAP_UNITS < along < span + 1.5 * MAP_UNITS, (drawn, pressed, released))
            self.assertLess(max(x, y), 0, drawn)
        self.assertTrue(near(drawn[0], pressed) and near(drawn[-1], released), (drawn, pressed, released))
        landed = [(int(shown[0].group(4)), int(shown[0].group(5))), (int(shown[-1].group(6)), int(shown[-1].group(7)))]
        self.assertEqual(landed, [(drawn[0][0] * MAP_UNITS, drawn[0][1] * MAP_UNITS),
                                  (drawn[-1][0] * MAP_UNITS, drawn[-1][1] * MAP_UNITS)])

        # A click without moving is a ping: one knot of a stroke of its own,
        # pinged back by the member in its colour where it was clicked.
        target = (centre[0] - 2500, centre[1] - 2500)
        self.xdotool('mousemove', '--window', window, *screen(target))
        self.xdotool('click', 1)
        ping = wait_for('the ping', lambda: [e for e in self.received('game', (41,)) if e['fields'][0] != stroke], 60)
        self.assertEqual(len(ping), 1, ping)
        point = knots(ping[0])
        self.assertEqual(len(point), 1, point)
        self.assertTrue(near(point[0], world(screen(target))), (point, target))
        self.assertLess(max(point[0]), 0, point)
        back = self.sent('game', (145,))
        self.assertEqual(len(back), 1, back)
        self.assertEqual(struct.unpack('<hh', struct.pack('<I', back[0]['fields'][0])), point[0])
        pinged = wait_for('the member\'s ping in the log', lambda: PING_LINE.findall(self.client_log()), 60)
        self.assertEqual(pinged, [(str(point[0][0] * MAP_UNITS), str(point[0][1] * MAP_UNITS),
                                   '%08X' % vxrun.CompassEcho.COLOUR)])

        self.close(run, window, supervisor)


if __name__ == '__main__':
    unittest.main(verbosity=2)
