#!/usr/bin/env python3
"""The friends list on the road of `make run`: in the demo map the player
opens the friends list (N), adds a friend by name, whispers the friend (a
double-click on the entry), moves the friend to the ignored players (the
name typed into the ignore edit), sets the own status, and renames and
removes the entry through its action menu.  The login server's friend service answers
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
# screen), from the top: the status panel with its drop list, the online
# friends' header (20 rows) and add edit (its face from row 191), then the
# online friends' entries, each 36 rows with its action button on the
# right, then the ignored players' header, their add edit (20 rows) and
# entries.
STATUS_LIST = (1170, 152)
STATUS_SHOWN, STATUS_LIT, STATUS_AWAY_Y = (1175, 158), (63, 63, 129), 172  # the open list: the status shown lit
FRIEND_EDIT, EDIT_ROWS, ROW, HEADER = 191, 20, 36, 20
TITLE_X = 1034  # a group header's title, gold (outlined: its edge pixels darker), left of the compass


def gold(pixel):
    r, g, b = pixel
    return r > 140 and r - b > 25 and g - b > 15
# An entry's action menu hangs from the bottom of its button (the entry's
# rows but its one-row insets) and is pushed back onto the screen at the
# right edge: its items, 16 rows each, begin 9 rows below its top.
MENU_X, MENU_FIRST, MENU_ITEM = 1175, 9, 16
NEW_NAME = 'Old Kestrel'
RENAME_X, RENAME_ROWS = 700, (400, 620)  # the rename dialog's new-name edit, in the middle of the screen
LEFT, BUTTON_X = 1040, 1225
CHAT_LINE = (60, 940, 420, 970)  # the chat's edit line: a whisper's name and message


class FriendsRoad(RoadDriver):
    hosts = road_hosts(49)
    prefix = 'wine-road-friends'
    scenario = 'friends-scenario.json'

    def test_add_whisper_move_status_rename_and_remove(self):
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

    def titled(self, name, edits):
        """Waits until a gold title is drawn in the header above each add edit."""
        from PIL import Image

        def there():
            shot = Image.open(self.kept(name)).convert('RGB')
            return all(sum(1 for y in range(e - HEADER, e) for x in range(TITLE_X, TITLE_X + 44)
                           if gold(shot.getpixel((x, y)))) > 10 for e in edits)
        wait_for('the groups\' titles above the edits at %s' % edits, there, 60)

    def choose(self, window, row, item, name):
        """Opens the action menu of the entry centred on this row, waits
        until its items are drawn (light text where each lies) and clicks
        the item'th."""
        from PIL import Image
        top = row + ROW // 2 - 1
        items = [top + MENU_FIRST + MENU_ITEM * k + MENU_ITEM // 2 for k in range(item + 1)]
        self.xdotool('mousemove', '--window', window, BUTTON_X, row)
        self.xdotool('click', 1)

        def drawn():
            shot = Image.open(self.kept(name)).convert('RGB')
            return all(sum(1 for y in range(c - 6, c + 6) for x in range(MENU_X - 45, MENU_X + 95)
                           if min(shot.getpixel((x, y))) > 150) > 20 for c in items)
        wait_for('the action menu drawn', drawn, 60)
        self.xdotool('mousemove', '--window', window, MENU_X, items[-1])
        self.xdotool('click', 1)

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
        ignore_edit = FRIEND_EDIT + EDIT_ROWS + HEADER
        self.shown('open', [FRIEND_EDIT, ignore_edit], None)
        self.titled('titles', [FRIEND_EDIT, ignore_edit])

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

        # The ignored entry's menu (add to friends, stop ignoring, rename):
        # Rename opens the rename dialog (in the middle of the screen) with
        # the new name's edit focused; Enter sends the name typed (27, by
        # the key) and the server's answer closes the dialog.
        self.choose(window, ignored, 2, 'renamemenu')
        wait_for('the rename dialog', lambda: self.rename_shown('renamedialog'), 60)
        self.xdotool('type', '--delay', 30, '--window', window, NEW_NAME)
        self.xdotool('key', '--window', window, 'Return')
        renamed = wait_for('the rename', lambda: self.login_requests(27), 60)
        self.assertEqual([f[1:] for f in renamed], [[key, NEW_NAME]])
        wait_for('the rename dialog closed', lambda: not self.rename_shown('renamed'), 60)

        # Stop ignoring (remove, the second item): 12 {0, the key}; the
        # entry goes.
        self.choose(window, ignored, 1, 'removemenu')
        wait_for('the removal', lambda: [0, key] in [f[1:] for f in self.login_requests(12)], 60)
        self.shown('removed', [FRIEND_EDIT, ignore_edit], None)
        self.close(run, window, supervisor)

    def rename_shown(self, name):
        """Whether the picture now shows the rename dialog's new-name edit."""
        from PIL import Image
        shot = Image.open(self.kept(name)).convert('RGB')
        return any(shot.getpixel((RENAME_X, y)) == EDIT for y in range(*RENAME_ROWS))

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
