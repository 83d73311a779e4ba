#!/usr/bin/env python3
"""The road of a new character, end to end through Vx.exe's own start-up:
log in, Create in character select, a play style (the client travels to a
creation game server, which opens creation with 393), the campaign,
profession and sex pages, Next through appearance and body, a name, Create;
the game server creates the character (391), the client plays it through
the login server and enters the demo map, where the player walks.

The driver is test_run's; the servers listen on addresses of their own, so
the two roads may run side by side."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxrun  # noqa: E402
from test_run import ROOT, RoadDriver, road_hosts, transcript, wait_for  # noqa: E402

NEW_NAME = 'Brisk Newcomer'


class CreateRoad(RoadDriver):
    hosts = road_hosts(43)
    prefix = 'wine-road-create'
    scenario = 'create-scenario.json'

    def click(self, window, form, control):
        """A click at the centre of a form's control."""
        size = self.size(window)
        x0, y0, x1, y1 = self.layout(form, size)[control]
        x = (x0 + x1) / 2
        y = size[1] - (y0 + y1) / 2
        self.xdotool('mousemove', '--window', window, int(x), int(y))
        time.sleep(0.3)
        self.xdotool('click', 1)

    def double_click_empty_card(self, window):
        """A double click on character select's empty card: the second on
        the selector's track (the demo account has one character and two
        slots), which runs level through the selector's middle with the
        second card about a fourteenth of its width right of the middle."""
        size = self.size(window)
        x0, y0, x1, y1 = self.layout('UiCharSelect', size)['Selector']
        x = (x0 + x1) / 2 + (x1 - x0) * 0.073
        y = size[1] - (y0 + y1) / 2
        self.xdotool('mousemove', '--window', window, int(x), int(y))
        time.sleep(0.3)
        self.xdotool('click', '--repeat', 2, '--delay', 80, 1)

    def test_create_a_character_and_walk(self):
        self.drive(self.road)

    def road(self, run):
        window, _, supervisor = self.log_in()

        # A double click on character select's empty card, then Next on the
        # play-style page ("CharCreate-PvpPvm"), whose role-playing card is
        # chosen: one travel to a creation game server, whose greeting opens
        # creation.
        self.double_click_empty_card(window)
        time.sleep(1.5)  # the page's fade-in
        self.click(window, 'CharCreate-PvpPvm', 'Next')
        creation = wait_for('the creation travel', lambda: [e for e in transcript(self.run_dir, 'login')
                                                            if e.get('event') == 'creation travel'], 60)
        self.assertEqual(creation[0]['play_style'], 0)
        wait_for('creation opened', lambda: self.received('game', (136,)), 60)
        greeting = [e for e in transcript(self.run_dir, 'game') if e.get('event') == 'greeting']
        self.assertEqual([g['creation'] for g in greeting], [True])
        time.sleep(1.5)

        # The pages are card carousels picked with the arrow keys: the
        # campaign page starts on the third campaign (its profession request
        # goes out at once); two cards left is the first campaign.  Then the
        # profession after the first, and the other sex; Next after each.
        self.xdotool('windowfocus', '--sync', window)
        first = wait_for('the profession request', lambda: self.received('game', (94,)), 30)
        self.assertEqual(first[0]['fields'][:2], [3, 1])  # campaign, profession
        wait_for('the preview answered', lambda: self.sent('game', (182,)), 30)
        for _ in range(2):
            self.xdotool('key', 'Left')
            time.sleep(0.3)
        chapter = wait_for('the first campaign', lambda: [e for e in self.received('game', (94,))
                                                          if e['fields'][0] == 1], 30)
        self.assertEqual(chapter[-1]['fields'][1], 1)
        wait_for('the preview answered', lambda: len(self.sent('game', (182,))) >= 2, 30)
        self.click(window, 'CharCreate-StateChapterSelection', 'StateNext')
        time.sleep(1.5)  # the cards fly in
        self.xdotool('key', 'Right')
        wait_for('the chosen profession', lambda: [e for e in self.received('game', (94,))
                                                   if e['fields'][:2] == [1, 2]], 30)
        time.sleep(1)
        self.click(window, 'CharCreate-StateProfession', 'StateNext')
        time.sleep(1.5)
        self.xdotool('key', 'Right')
        time.sleep(0.5)
        self.click(window, 'CharCreate-StateSex', 'StateNext')
        time.sleep(1)
        # Next through the appearance and body states ("StateNext").
        for form in ('CharCreate-StateAppearance', 'CharCreate-StateBody'):
            self.click(window, form, 'StateNext')
            time.sleep(1)
        # The name page holds the focus: the name, then Create ("StateCreate").
        self.xdotool('windowfocus', '--sync', window)
        self.xdotool('type', '--delay', 30, NEW_NAME)
        time.sleep(1)
        self.click(window, 'CharCreate-StateName', 'StateCreate')

        # The game server takes 137 (52 bytes: the name, the look, 0) and
        # answers 391; the client plays the new character through the login
        # server (10 with its name), travels and enters the map with it.
        create = wait_for('the creation request', lambda: self.received('game', (137,)), 30)
        self.assertEqual(create[0]['fields'][0], NEW_NAME)
        self.assertEqual(bytes.fromhex(create[0]['fields'][1])[4:], bytes(4))
        # Every profession request recolours the seven creation slots (130).
        colours = self.received('game', (130,))
        self.assertEqual(len(colours), 7 * len(self.received('game', (94,))), colours)
        wait_for('the creation answer', lambda: self.sent('game', (391,)), 30)
        select = wait_for('the new character played', lambda: [e for e in self.received('login', (10,))
                                                                if e['fields'][1] == NEW_NAME], 60)
        self.assertEqual(len(select), 1, select)
        key = vxrun.ident('character', NEW_NAME).hex()
        wait_for('the map loaded', lambda: self.received('game', (142,)), 120)
        greetings = [g for g in transcript(self.run_dir, 'game') if g.get('event') == 'greeting']
        self.assertEqual([(g['character_key'], g['creation']) for g in greetings][1:], [(key, False)])

        self.walk(window)
        self.close(run, window, supervisor)
        # The sex page's figures wore their campaign's starter outfit: every
        # item of it is in the demo's composite data.
        self.assertEqual([l for l in self.client_log().splitlines()
                          if 'is not an item' in l or 'is not compatible with character profession' in l], [])


if __name__ == '__main__':
    unittest.main(verbosity=2)
