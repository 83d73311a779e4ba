#!/usr/bin/env python3
"""The friends list on the road of `make run`: in the demo map the player
opens the friends list (N), adds a friend by name, whispers the friend (a
double-click on the entry), moves the friend to the ignored players (the
name typed into the ignore edit) and sets the own status.  The login server's friend service answers
(vxrun.LoginServer.friend_request: the other account's character "Kestrel
Moor" is in the game, so it is reported online) and its transcript is the
oracle, with the game server's for the whisper.

The driver is test_run's; the servers listen on addresses of their own, so
the roads may run side by side."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxrun  # noqa: E402
from test_run import RoadDriver, road_hosts, wait_for  # noqa: E402

FRIEND = 'Kestrel Moor'
EDIT = (32, 36, 40)  # an edit's face
# The friends list (the game view's dialog form at 1000, 80 on this
# screen), from the top: the status panel with its drop list, the friends'
# add edit (its face from row 171), then the online friends' entries, each
# 36 rows with its action button on the right, then the ignore edit (20
# rows) and the ignored players' entries.
STATUS_LIST = (1170, 152)
STATUS_SHOWN, STATUS_LIT, STATUS_AWAY_Y = (1175, 158), (63, 63, 129), 172  # the open list: the status shown lit
FRIEND_EDIT, EDIT_ROWS, ROW = 171, 20, 36
LEFT, BUTTON_X = 1040, 1225
CHAT_LINE = (60, 940, 420, 970)  # the chat's edit line: a whisper's name and message


class FriendsRoad(RoadDriver):
    hosts = road_hosts(49)
    prefix = 'wine-road-friends'
    scenario = 'friends-scenario.json'

    def test_add_whisper_move_and_status(self):
        self.drive(self.road)

    def shown(self, name, edits, button):
        """Waits until the list's edits begin at these rows and an entry's
        action button (brown, lighter at its top) is at a row, or none."""
        from PIL import Image

        def there():
            shot = Image.open(self.kept(name)).convert('RGB')
            rows = [y for y in range(shot.size[1]) if shot.getpixel((1150, y)) == EDIT]
            r, g, b = shot.getpixel((BUTTON_X, button or FRIEND_EDIT + EDIT_ROWS + ROW // 2))
            return [y for y in rows if y - 1 not in rows] == edits and (r > g > b and r - b > 30) == bool(button)
        wait_for('the friends list\'s edits at %s, a button at %s' % (edits, button), there, 60)

    def type_into(self, window, at, text):
        self.xdotool('mousemove', '--window', window, *at)
        self.xdotool('click', 1)
        self.xdotool('type', '--delay', 30, '--window', window, text)
        self.xdotool('key', '--window', window, 'Return')

    def login_requests(self, ident_):
        return [e['fields'] for e in self.received('login', (ident_,))]

    def road(self, run):
        window, _, supervisor = self.log_in()
        self.stand(window)

        # N opens the list: the add edits of the friends and of the ignored.
        self.xdotool('key', 'n')
        ignore_edit = FRIEND_EDIT + EDIT_ROWS
        self.shown('open', [FRIEND_EDIT, ignore_edit], None)

        # A name typed into the friends' edit: the login server adds it
        # (26, category 1, the name as character and friend name) and
        # reports the friend online; the entry shows under the edit.
        self.type_into(window, (LEFT, FRIEND_EDIT + 8), FRIEND)
        online = FRIEND_EDIT + EDIT_ROWS + ROW // 2
        self.shown('added', [FRIEND_EDIT, ignore_edit + ROW], online)
        added = self.login_requests(26)
        self.assertEqual([f[1:] for f in added], [[1, FRIEND, FRIEND]])
        key = vxrun.ident('character', FRIEND).hex()
        self.assertEqual([e['fields'][2] for e in self.sent('login', (10,))], [key])

        # A double-click on an online friend whispers: the chat takes the
        # friend's name and sends the line typed to the game server.
        line = self.chat_line('chat')
        self.xdotool('mousemove', '--window', window, LEFT, online)
        self.xdotool('click', '--repeat', 2, 1)
        wait_for('the whisper line in the chat', lambda: self.chat_line('whisper') != line, 60)
        self.xdotool('type', '--delay', 30, '--window', window, 'well met')
        self.xdotool('key', '--window', window, 'Return')
        whisper = wait_for('the whisper', lambda: self.received('game', (98,)), 60)
        self.assertEqual([e['fields'][1] for e in whisper], ['"%s,well met' % FRIEND])

        # The name typed into the ignore edit moves the friend there (12,
        # category 2, by its key): the entry moves under that edit.
        self.type_into(window, (LEFT, ignore_edit + ROW + 8), FRIEND)
        ignored = ignore_edit + EDIT_ROWS + ROW // 2
        self.shown('moved', [FRIEND_EDIT, ignore_edit], ignored)
        self.assertEqual([f[1:] for f in self.login_requests(12)], [[2, key]])
        self.assertEqual(len(self.login_requests(26)), 1)

        # The own status from the drop list: Away (list index 1) is status 3.
        self.xdotool('mousemove', '--window', window, *STATUS_LIST)
        self.xdotool('click', 1)
        wait_for('the status list open', lambda: self.pixel('statuslist', STATUS_SHOWN) == STATUS_LIT, 60)
        self.xdotool('mousemove', '--window', window, STATUS_SHOWN[0], STATUS_AWAY_Y)
        self.xdotool('click', 1)
        wait_for('the own status', lambda: [3] in [e['fields'] for e in self.received('login', (14,))], 60)
        self.assertEqual([e['fields'] for e in self.received('login', (14,))][-1:], [[3]])
        self.close(run, window, supervisor)

    def pixel(self, name, at):
        """A pixel of the picture now."""
        from PIL import Image
        return Image.open(self.kept(name)).convert('RGB').getpixel(at)

    def chat_line(self, name):
        """The chat's edit line at the bottom left of the picture now."""
        from PIL import Image
        return Image.open(self.kept(name)).convert('RGB').crop(CHAT_LINE).tobytes()


if __name__ == '__main__':
    unittest.main(verbosity=2)
